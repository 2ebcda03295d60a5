#pragma once

// Printing is done by a module of its own (ardelo-print.so, with Qt's print
// support and the page writer), loaded the first time the user prints: a
// program that never prints never maps it. This is the whole of what the
// window asks of it, for ContactPrinting.cpp.

#include <QString>

#include <array>
#include <memory>

class QDateTime;
class QPrinter;
class QWidget;

namespace ardelo {

// One print job: its printer, chosen in the system's dialog, then the pages
// painted as the rows come.
class PrintJob {
public:
    virtual ~PrintJob() = default;

    virtual QPrinter& printer() = 0;
    // The system's print dialog over `parent`; false when cancelled.
    virtual bool chooseInDialog(QWidget* parent, const QString& title) = 0;
    // Begins the pages for `total` contacts; false when the printer (or the
    // PDF file) cannot be started.
    virtual bool begin(const QString& heading, const QDateTime& printedAt, qint64 total) = 0;
    using Cells = std::array<QString, 5>;  // Nome, Telefone, Telefone Comercial, Celular, Email
    virtual void addRow(const Cells& cells) = 0;
    // Ends the pages; false when they did not reach the PDF file whole (Qt's
    // writer does not report a failed write, as on a full disk).
    virtual bool finish() = 0;
    // Leaves nothing of a job that did not end: a printer drops it, a PDF
    // file is removed.
    virtual void discard() = 0;
    // The printer's name, or the file printed into.
    virtual QString target() const = 0;
};

class PrintModule {
public:
    virtual ~PrintModule() = default;
    virtual std::unique_ptr<PrintJob> newJob(const QString& docName) const = 0;
};

namespace printmodule {

// The module's file name, and the one symbol it exports: a function taking
// no arguments that returns its PrintModule (a static object: the module
// stays loaded until the program ends).
inline constexpr const char* kModuleName = "ardelo-print.so";
inline constexpr const char* kEntry = "ardelo_print_module";

// The print module, loaded on first use from the folder of the running
// program (where the package installs it, and the build puts it). Raises
// ardelo::Error saying which module is missing or broken, and why.
const PrintModule& get();

// Where to load the module from instead, for programs that do not stand
// beside it (the tests); before the first get().
void setModulePath(const QString& path);

} // namespace printmodule
} // namespace ardelo
