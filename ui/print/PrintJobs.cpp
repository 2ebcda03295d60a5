// The entry of the print module (ardelo-print.so): Qt's print dialog and
// printer, and the page writer, behind the interface of PrintModule.h. The
// only symbol the module exports is the function at the end.

#include "PrintModule.h"

#include "ContactSheet.h"

#include <QDateTime>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <optional>

namespace ardelo {

namespace {

// Whether the file ends as every whole PDF file does, with its end marker.
bool endsAsAPdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 5)
        return false;
    file.seek(std::max<qint64>(0, file.size() - 32));
    return file.readAll().contains("%%EOF");
}

class QtPrintJob final : public PrintJob {
public:
    explicit QtPrintJob(const QString& docName) : m_printer(QPrinter::HighResolution)
    {
        m_printer.setDocName(docName);
    }

    QPrinter& printer() override { return m_printer; }

    bool chooseInDialog(QWidget* parent, const QString& title) override
    {
        QPrintDialog dialog(&m_printer, parent);
        dialog.setWindowTitle(title);
        return dialog.exec() == QDialog::Accepted;
    }

    bool begin(const QString& heading, const QDateTime& printedAt, qint64 total) override
    {
        m_sheet.emplace(m_printer, heading, printedAt, total);
        return m_sheet->isActive();
    }

    void addRow(const Cells& cells) override { m_sheet->addRow(cells); }
    bool finish() override
    {
        m_sheet->finish();
        if (m_printer.outputFormat() != QPrinter::PdfFormat || m_printer.outputFileName().isEmpty())
            return true;
        return endsAsAPdf(m_printer.outputFileName());
    }

    void discard() override
    {
        if (m_sheet && m_sheet->isActive())
            m_printer.abort();
        m_sheet.reset();
        if (m_printer.outputFormat() == QPrinter::PdfFormat && !m_printer.outputFileName().isEmpty())
            QFile::remove(m_printer.outputFileName());
    }

    QString target() const override
    {
        return m_printer.printerName().isEmpty() ? m_printer.outputFileName() : m_printer.printerName();
    }

private:
    QPrinter m_printer;
    std::optional<ContactSheet> m_sheet;  // painting on m_printer: declared after it
};

class QtPrintModule final : public PrintModule {
public:
    std::unique_ptr<PrintJob> newJob(const QString& docName) const override
    {
        return std::make_unique<QtPrintJob>(docName);
    }
};

} // namespace

} // namespace ardelo

extern "C" __attribute__((visibility("default"))) const ardelo::PrintModule& ardelo_print_module()
{
    static const ardelo::QtPrintModule module;
    return module;
}
