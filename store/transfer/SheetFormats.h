#pragma once

// Reading CSV (libcsv) and spreadsheets (libzip), and writing spreadsheets
// (libxlsxwriter), is done by a module of its own (ardelo-sheets.so),
// loaded the first time one of those files is imported or a spreadsheet
// exported: a start, and the vCard, backup and check jobs, never map those
// libraries. This is the whole of what the importer and the exporter ask of
// it.

#include "SourceContact.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>

class QIODevice;

namespace ardelo::io {

// A spreadsheet being written, row by row.
class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    // One contact's cells, as UTF-8. Raises Error past the sheet's last row.
    virtual void addRow(const std::string_view* cells, int count) = 0;
    // Closes the workbook and copies it to `out`. Raises Error.
    virtual void finish(QIODevice& out) = 0;
};

class SheetFormats {
public:
    virtual ~SheetFormats() = default;

    // The contacts of the CSV file at `path`; `label` names it in errors
    // (ImportError).
    virtual std::unique_ptr<ContactReader> csvReader(const QString& path, const QString& label) const = 0;
    // The contacts of the first sheet of the spreadsheet (.xlsx) at `path`,
    // read as its CSV would be.
    virtual std::unique_ptr<ContactReader> spreadsheetReader(const QString& path, const QString& label) const = 0;
    // A new spreadsheet whose first row is `header`. Raises Error.
    virtual std::unique_ptr<SheetWriter> spreadsheetWriter(const QStringList& header) const = 0;
};

namespace sheetformats {

// The module's file name, and the one symbol it exports: a function taking
// no arguments that returns its SheetFormats (a static object: the module
// stays loaded until the program ends).
inline constexpr const char* kModuleName = "ardelo-sheets.so";
inline constexpr const char* kEntry = "ardelo_sheet_formats";

// The formats, loaded on first use from the folder of the running program
// (where the package installs the module, and the build puts it). Raises
// Error saying which module is missing or broken, and why.
const SheetFormats& get();

// Where to load the module from instead, for programs that do not stand
// beside it (the tests); before the first get().
void setModulePath(const QString& path);

} // namespace sheetformats
} // namespace ardelo::io
