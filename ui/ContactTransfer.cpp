#include "ContactTransfer.h"

#include "Application.h"
#include "table/ContactTable.h"
#include "engine/Error.h"
#include "WorkProgress.h"
#include "transfer/Exporter.h"
#include "transfer/Importer.h"
#include "transfer/Maintenance.h"
#include "transfer/ParadoxReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kImportFilters = QStringLiteral(
    "Contatos (*.vcf *.csv *.xlsx *.db);;vCard (*.vcf);;CSV (*.csv);;Planilha (*.xlsx);;Agenda anterior em Paradox (*.db);;"
    "Todos os arquivos (*)");
const QString kVCardFilter = QStringLiteral("vCard (*.vcf)");
const QString kCsvFilter = QStringLiteral("CSV para planilhas (*.csv)");
const QString kXlsxFilter = QStringLiteral("Planilha (*.xlsx)");
const QString kCopyFilter = QStringLiteral("Cópia da agenda (*.db)");

// Documents when the user has that folder, the home folder otherwise.
QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

bool confirmReplacing(const QString& path)
{
    namespace MessageBox = ardelo::MessageBox;
    return ardelo::Application::instance()->messageBox(
               QStringLiteral("%1 já existe.\nDeseja substituí-lo?").arg(QFileInfo(path).fileName()),
               ContactTransfer::kExportCaption, MessageBox::YesNo | MessageBox::Warning | MessageBox::SecondButtonDefault)
        == MessageBox::Answer::Yes;
}

void inform(const QString& text, const QString& caption)
{
    namespace MessageBox = ardelo::MessageBox;
    ardelo::Application::instance()->messageBox(text, caption, MessageBox::Ok | MessageBox::Information);
}

} // namespace

const QString ContactTransfer::kImportCaption = QStringLiteral("Importar contatos");
const QString ContactTransfer::kExportCaption = QStringLiteral("Exportar contatos");

ContactTransfer::ContactTransfer(QWidget* window, ardelo::ContactTable* table)
    : QObject(window)
    , m_window(window)
    , m_table(table)
{
}

QString ContactTransfer::bookPath() const
{
    return QDir::current().absoluteFilePath(m_table->filePath());
}

void ContactTransfer::importContacts()
{
    // The contact being typed goes in first; a refused one stops here.
    m_table->SettlePending();
    m_table->requireWritable();
    const QStringList files = m_chooseImport
        ? m_chooseImport()
        : QFileDialog::getOpenFileNames(m_window, kImportCaption, startFolder(), kImportFilters);
    if (files.isEmpty())
        return;
    ardelo::io::ImportSummary summary;
    {
        WorkProgress progress(m_window, QStringLiteral("Importando contatos..."));
        ardelo::io::Importer importer(bookPath(), m_table->filePath(), ardelo::io::ParadoxReader::defaultHelper());
        // Contacts already in the book are left out; asked before the
        // import is kept, the user may add them after all.
        importer.setDuplicatesReview([&progress](const ardelo::io::ImportSummary& found) {
            namespace MessageBox = ardelo::MessageBox;
            progress.showNow();
            const QString text = found.duplicates == 1
                ? QStringLiteral("1 contato é idêntico em todos os campos a outro já na agenda e não será importado de "
                                 "novo.\n\nImportá-lo assim mesmo?")
                : QStringLiteral("%1 contatos são idênticos em todos os campos a outros já na agenda e não serão "
                                 "importados de novo.\n\nImportá-los assim mesmo?").arg(found.duplicates);
            return ardelo::Application::instance()->messageBox(
                       text, kImportCaption, MessageBox::YesNo | MessageBox::Question | MessageBox::SecondButtonDefault)
                == MessageBox::Answer::Yes;
        });
        try {
            summary = importer.run(files, [&](double fraction) { return progress.report(fraction); });
        } catch (const ardelo::io::ImportCancelled& cancelled) {
            // The user's own choice, not an error.
            inform(cancelled.message(), kImportCaption);
            return;
        }
    }
    // The list shows the new contacts about the current one, those after it
    // in the rows below it, even where it stood on the last row.
    m_table->showStoredChanges(int(std::min<qint64>(summary.imported, m_table->viewRows() - 1)));
    inform(summary.text(), kImportCaption);
}

void ContactTransfer::exportContacts()
{
    m_table->SettlePending();
    QString filter = kVCardFilter;
    QString path = m_chooseExport
        ? m_chooseExport(&filter)
        : QFileDialog::getSaveFileName(m_window, kExportCaption,
                                       QDir(startFolder()).filePath(QStringLiteral("contatos.vcf")),
                                       QStringList{kVCardFilter, kCsvFilter, kXlsxFilter, kCopyFilter}.join(QStringLiteral(";;")),
                                       &filter);
    if (path.isEmpty())
        return;
    // A name typed with one of our extensions says the format, whatever the
    // filter shows ("agenda.csv" under the vCard filter is a CSV file); a
    // name without one gets the filter's.
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("vcf") && suffix != QLatin1String("csv") && suffix != QLatin1String("xlsx")
        && suffix != QLatin1String("db")) {
        suffix = filter == kCsvFilter    ? QStringLiteral("csv")
               : filter == kXlsxFilter   ? QStringLiteral("xlsx")
               : filter == kCopyFilter   ? QStringLiteral("db")
                                         : QStringLiteral("vcf");
        path += QLatin1Char('.') + suffix;
        // The file dialog asked before replacing the name it was given,
        // not this one.
        if (QFileInfo::exists(path) && !confirmReplacing(path))
            return;
    }
    if (suffix == QLatin1String("db")) {
        // The user confirmed replacing a file there: the copy replaces it
        // once complete (never the phone book itself, nor one in use).
        ardelo::io::backupPhoneBook(bookPath(), m_table->filePath(), path, ardelo::io::ExistingCopy::Replaced);
        inform(QStringLiteral("Cópia da agenda gravada em %1.").arg(QDir::toNativeSeparators(path)), kExportCaption);
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ardelo::Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    qint64 count = 0;
    {
        WorkProgress progress(m_window, QStringLiteral("Exportando contatos..."));
        const ardelo::io::ExportFormat format = suffix == QLatin1String("csv")  ? ardelo::io::ExportFormat::Csv
                                              : suffix == QLatin1String("xlsx") ? ardelo::io::ExportFormat::Xlsx
                                                                                : ardelo::io::ExportFormat::VCard;
        try {
            count = ardelo::io::exportContacts(bookPath(), m_table->filePath(), format, file,
                                               [&](double fraction) { return progress.report(fraction); });
        } catch (const ardelo::io::ExportCancelled& cancelled) {
            inform(cancelled.message(), kExportCaption);  // the unfinished file is not kept
            return;
        }
    }
    if (!file.commit())
        throw ardelo::Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QString where = QDir::toNativeSeparators(path);
    inform(count == 1 ? QStringLiteral("1 contato exportado para %1.").arg(where)
                      : QStringLiteral("%1 contatos exportados para %2.").arg(QLocale().toString(count), where),
           kExportCaption);
}
