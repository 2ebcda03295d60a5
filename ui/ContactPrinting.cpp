#include "ContactPrinting.h"

#include "Application.h"
#include "ContactSheet.h"
#include "ContactEngine.h"
#include "ContactFields.h"
#include "ContactTable.h"
#include "Error.h"
#include "PhoneBooks.h"
#include "WorkProgress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>
#include <optional>

namespace {

constexpr int kProgressEvery = 2048;

class PrintCancelled : public ardelo::Error {
public:
    PrintCancelled() : Error(ContactPrinting::tr("Impressão cancelada.")) {}
    const char* kind() const noexcept override { return "PrintCancelled"; }
};

QString text(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

ContactPrinting::ContactPrinting(QWidget* window, ardelo::ContactTable* table)
    : QObject(window)
    , m_window(window)
    , m_table(table)
{
}

QString ContactPrinting::bookPath() const
{
    return QDir::current().absoluteFilePath(m_table->tableName());
}

bool ContactPrinting::choosePrinter(QPrinter& printer) const
{
    if (m_choosePrinter)
        return m_choosePrinter(printer);
    QPrintDialog dialog(&printer, m_window);
    dialog.setWindowTitle(tr("Imprimir contatos"));
    return dialog.exec() == QDialog::Accepted;
}

void ContactPrinting::printContacts()
{
    // What is printed is what is stored: the contact being typed goes in
    // first, and one that cannot be written stops here.
    m_table->SettlePending();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(tr("Contatos"));
    if (!choosePrinter(printer))
        return;

    const QString book = bookPath();
    const QString heading = tr("Ardelo - %1").arg(QDir::toNativeSeparators(book));
    std::optional<ContactSheet> sheet;
    qint64 total = 0;
    qint64 done = 0;
    // Nothing of a job that did not end is left behind: a printer drops
    // it, a PDF file is removed.
    const auto discard = [&] {
        if (sheet && sheet->isActive())
            printer.abort();
        sheet.reset();
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
    };
    try {
        WorkProgress progress(m_window, tr("Imprimindo contatos..."));
        const std::unique_ptr<ardelo::ContactEngine> engine
            = ardelo::openPhoneBook(book, m_table->tableName(), ardelo::BookUse::Read);
        const auto counted = [&](qint64 count) {
            total = count;
            sheet.emplace(printer, heading, QDateTime::currentDateTime(), total);
            if (!sheet->isActive())
                throw ardelo::Error(tr("Não foi possível começar a impressão em %1.")
                                        .arg(printer.printerName().isEmpty() ? printer.outputFileName()
                                                                             : printer.printerName()));
        };
        engine->readAll(ardelo::ReadOrder::ByName, counted, [&](const ardelo::ContactBytes& contact) {
            const auto& values = contact.values;
            sheet->addRow({text(values[ardelo::kNomeField]), text(values[ardelo::kTelefoneField]),
                           text(values[ardelo::kComercialField]), text(values[ardelo::kCelularField]),
                           text(values[ardelo::kEmailField])});
            if (++done % kProgressEvery == 0 && !progress.report(double(done) / double(std::max<qint64>(total, 1))))
                throw PrintCancelled();
        });
        if (!sheet)
            counted(0);  // nothing was counted: nothing to print but the heading
        sheet->finish();
    } catch (const PrintCancelled& cancelled) {
        discard();
        // The user's own choice, not an error.
        namespace MessageBox = ardelo::MessageBox;
        ardelo::Application::instance()->messageBox(cancelled.message(), tr("Imprimir contatos"),
                                                   MessageBox::Ok | MessageBox::Information);
    } catch (...) {
        discard();
        throw;
    }
}
