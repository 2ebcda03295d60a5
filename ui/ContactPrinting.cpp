/*
 * Prints the stored contacts of the table's phone book as one job. The pending record is settled
 * before a printer is chosen, then an engine opened on the same book for reading feeds the rows
 * straight into the job. Its count callback begins the job, because the total must be known before
 * the first row is added. Any exception after that setup discards the job: a cancel ends in a
 * message box, everything else goes on to the caller.
 */
#include "ContactPrinting.h"

#include "Application.h"
#include "engine/ContactEngine.h"
#include "table/ContactFields.h"
#include "table/ContactTable.h"
#include "engine/Error.h"
#include "engine/PhoneBooks.h"
#include "PrintModule.h"
#include "WorkProgress.h"

#include <QDateTime>
#include <QDir>

#include <memory>

namespace {

constexpr int kProgressEvery = 2048;

// A type of its own lets printContacts tell a cancel from a failure once the exception has unwound
// readAll.
class PrintCancelled : public ardelo::Error {
public:
    PrintCancelled() : Error(ContactPrinting::tr("Impressão cancelada.")) {}
    const char* kind() const noexcept override { return "PrintCancelled"; }
};

// Passes the length explicitly, since a string_view need not end in a null byte.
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

// A relative path is resolved against the current directory at the time of the call; an absolute
// one keeps its place.
QString ContactPrinting::bookPath() const
{
    return QDir::current().absoluteFilePath(m_table->filePath());
}

bool ContactPrinting::choosePrinter(ardelo::PrintJob& job) const
{
    if (m_choosePrinter)
        return m_choosePrinter(job.printer());
    return job.chooseInDialog(m_window, tr("Imprimir contatos"));
}

void ContactPrinting::printContacts()
{
    // What is printed is what is stored: the contact being typed goes in
    // first, and one that cannot be written stops here.
    m_table->SettlePending();
    // Qt's print support is loaded here, the first time the user prints.
    const std::unique_ptr<ardelo::PrintJob> job = ardelo::printmodule::get().newJob(tr("Contatos"));
    if (!choosePrinter(*job))
        return;

    const QString book = bookPath();
    const QString heading = tr("Ardelo - %1").arg(QDir::toNativeSeparators(book));
    bool begun = false;
    qint64 total = 0;
    qint64 done = 0;
    // Nothing of a job that did not end is left behind.
    const auto discard = [&] { job->discard(); };
    try {
        // Declared inside the try, so the progress dialog is destroyed before a handler shows its
        // message box.
        WorkProgress progress(m_window, tr("Imprimindo contatos..."));
        const std::unique_ptr<ardelo::ContactEngine> engine
            = ardelo::openPhoneBook(book, m_table->filePath(), ardelo::BookUse::Read);
        const auto counted = [&](qint64 count) {
            total = count;
            begun = true;
            if (!job->begin(heading, QDateTime::currentDateTime(), total))
                throw ardelo::Error(tr("Não foi possível começar a impressão em %1.").arg(job->target()));
        };
        engine->readAll(ardelo::ReadOrder::ByName, counted, [&](const ardelo::ContactBytes& contact) {
            const auto& values = contact.values;
            job->addRow({text(values[ardelo::kNomeField]), text(values[ardelo::kTelefoneField]),
                           text(values[ardelo::kComercialField]), text(values[ardelo::kCelularField]),
                           text(values[ardelo::kEmailField])});
            // The increment comes first, so every row counts even when no report is due. With 8192
            // contacts, row 2048 reports 0.25; a cancel is noticed only at such a multiple.
            if (++done % kProgressEvery == 0 && !progress.report(double(done) / double(std::max<qint64>(total, 1))))
                throw PrintCancelled();
        });
        if (!begun)
            counted(0);  // nothing was counted: nothing to print but the heading
        // Checked inside the try, so a job that fails at its very end is discarded too.
        if (!job->finish())
            throw ardelo::Error(tr("Não foi possível gravar %1 inteiro: o disco pode estar cheio. Libere espaço e "
                                   "imprima de novo.").arg(QDir::toNativeSeparators(job->target())));
    } catch (const PrintCancelled& cancelled) {
        discard();
        // The user's own choice, not an error.
        namespace MessageBox = ardelo::MessageBox;
        ardelo::Application::instance()->messageBox(cancelled.message(), tr("Imprimir contatos"),
                                                   MessageBox::Ok | MessageBox::Information);
    } catch (...) {
        discard();
        // Rethrows the original exception, keeping its type and message.
        throw;
    }
}
