/*
 * Adds contacts from any mix of vCard, CSV, Paradox and phone book files to one phone book.
 * Importer::run opens a single bulk insert for all files, chooses a reader for each by its
 * detected kind, and lets readInto pass the contacts through fit, which shapes them to the table's
 * fields, to a callback that stores them. The commit comes after the last file and a last question
 * to the progress callback, so an exception before that point leaves without committing. The
 * summary is counted along the way.
 */
#include "Importer.h"

#include "ContactEngine.h"
#include "PhoneBooks.h"
#include "CsvReader.h"
#include "Field.h"
#include "FileKind.h"
#include "ImportError.h"
#include "ParadoxReader.h"
#include "Schema.h"
#include "VCardReader.h"

#include <QFileInfo>
#include <QLocale>

#include <memory>
#include <optional>
#include <vector>

namespace ardelo::io {

namespace {

constexpr int kProgressEvery = 4096;

ContactOrigin originOf(FileKind kind)
{
    switch (kind) {
    case FileKind::VCard:
    case FileKind::Csv: return ContactOrigin::Cards;
    case FileKind::Paradox: return ContactOrigin::ParadoxTable;
    case FileKind::PhoneBook: return ContactOrigin::PhoneBookFile;
    }
    return ContactOrigin::Cards;
}

// A phone book never gets its reader here: Importer::run builds it itself, because it may need
// lastNumber(), which ContactReader does not offer, before handing the reader on.
std::unique_ptr<ContactReader> openReader(FileKind kind, const QString& path, const QString& label, const QString& helper)
{
    switch (kind) {
    case FileKind::VCard: return std::make_unique<VCardReader>(path, label);
    case FileKind::Csv: return std::make_unique<CsvReader>(path, label);
    case FileKind::Paradox: return std::make_unique<ParadoxReader>(path, label, helper);
    case FileKind::PhoneBook: break;  // read through its engine
    }
    throw ImportError(label, QStringLiteral("tipo de arquivo desconhecido"));
}

// The contacts of a phone book file, opened as every phone book is, read
// from one snapshot with their numbers.
class PhoneBookReader final : public ContactReader {
public:
    PhoneBookReader(const QString& path, const QString& label)
        : m_book(openPhoneBook(path, label, BookUse::Read))
    {
    }

    qint64 lastNumber() { return m_book->lastNumber(); }

    // Hands every contact to `each`, told how far it has come.
    template <class Each>
    void forEach(Each&& each)
    {
        // Filled by the first callback of readAll. While it is 0, progress is given as 1.0 instead
        // of dividing by zero.
        qint64 total = 0;
        m_book->readAll(ReadOrder::ById, [&](qint64 count) { total = count; }, [&](const ContactBytes& contact) {
            SourceContact row;
            row.id = contact.id;
            row.name = text(contact.values[kNomeField]);
            const auto add = [&](QStringList& to, int field) {
                // Empty values are left out, so a missing number is an empty list, as firstOf and
                // the overflow test in fit expect.
                if (!contact.values[field].empty())
                    to << text(contact.values[field]);
            };
            static_assert(kContactFieldCount == kEmailField + 1, "every field is read back");
            add(row.homePhones, kTelefoneField);
            add(row.workPhones, kComercialField);
            add(row.cellPhones, kCelularField);
            add(row.emails, kEmailField);
            row.line = ++m_read;
            // Set before the contact is handed over, because the receiver may ask for progress()
            // while it handles this very contact.
            m_progress = total > 0 ? double(m_read) / double(total) : 1.0;
            each(row);
        });
    }

    // The engine pushes contacts through a callback, which cannot be pulled one at a time.
    // readInto recognises this class and calls forEach; anyone calling next() would take the book
    // for empty.
    bool next(SourceContact&) override { return false; }
    double progress() const override { return m_progress; }

private:
    static QString text(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

    std::unique_ptr<ContactEngine> m_book;
    qint64 m_read = 0;
    double m_progress = 0;
};

QString firstOf(const QStringList& list)
{
    return list.isEmpty() ? QString() : list.front();
}

// The contact's six fields, or nothing when it has nothing to be named by.
struct Fitted {
    ContactValues values;
    bool cut = false;
    bool overflowing = false;
};

// Returns false, leaving `fitted` as it was, when neither the name nor a fallback has any text.
// The fallbacks are tried in the order listed, so a contact with only the mobile number 99123 is
// named "99123". Each loop round judges the name found so far, which leaves the last fallback to
// the check after the loop.
bool fit(const SourceContact& source, Fitted& fitted)
{
    QString name = source.name;
    for (const QString& fallback : {source.composedName, source.organization, firstOf(source.emails),
                                    firstOf(source.cellPhones), firstOf(source.homePhones),
                                    firstOf(source.workPhones)}) {
        if (!name.trimmed().isEmpty())
            break;
        name = fallback.trimmed();
    }
    if (name.trimmed().isEmpty())
        return false;
    // What the source gives each field; a field added to the table must be
    // given its source here.
    static_assert(kContactFieldCount == kEmailField + 1, "every field is given its source");
    QString raw[kContactFieldCount];
    raw[kNomeField] = name;
    raw[kTelefoneField] = firstOf(source.homePhones);
    raw[kComercialField] = firstOf(source.workPhones);
    raw[kCelularField] = firstOf(source.cellPhones);
    raw[kEmailField] = firstOf(source.emails);
    fitted.cut = false;
    for (int field = 1; field < kContactFieldCount; ++field) {
        // The boxes hold one line.
        QString value = raw[field];
        // The pair goes first so that a CRLF becomes one space, not two.
        value.replace(QLatin1String("\r\n"), QLatin1String(" "));
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        value.replace(QLatin1Char('\r'), QLatin1Char(' '));
        fitted.values[field] = cutToCodePoints(value, contactFieldDef(field).size);
        // Compared with the value after its line breaks were replaced, so joining lines does not
        // count as a cut.
        fitted.cut = fitted.cut || fitted.values[field].size() != value.size();
    }
    // Only the first entry of each list is stored. A contact counts once here, however many of its
    // lists hold more.
    fitted.overflowing = source.homePhones.size() > 1 || source.workPhones.size() > 1
        || source.cellPhones.size() > 1 || source.emails.size() > 1;
    return true;
}

// Hands every contact of `reader`, the file `index` of `fileCount`, to
// `store` fitted to the fields; counts what is skipped, stored, cut or holds
// more than the fields, and asks `progress` now and then whether to go on.
template <class Store>
void readInto(ContactReader& reader, qsizetype index, qsizetype fileCount, const Importer::Progress& progress,
              ImportSummary& summary, Store&& store)
{
    // Reused for every contact; fit sets both flags anew each time it succeeds.
    Fitted fitted;
    qint64 sinceProgress = 0;
    auto take = [&](const SourceContact& source) {
        // Skipped contacts count too, so a long run of nameless rows can still be cancelled.
        if (progress && ++sinceProgress == kProgressEvery) {
            sinceProgress = 0;
            // Every file weighs the same whatever its size: halfway through the second of four
            // files gives (1 + 0.5) / 4 = 0.375.
            if (!progress((double(index) + reader.progress()) / double(fileCount)))
                throw ImportCancelled();
        }
        if (!fit(source, fitted)) {
            ++summary.skipped;
            return;
        }
        // The counters move only after the store has returned, so a contact whose storing throws
        // is not reported as imported.
        store(source, fitted);
        ++summary.imported;
        summary.cut += fitted.cut ? 1 : 0;
        summary.overflowing += fitted.overflowing ? 1 : 0;
    };
    if (auto* book = dynamic_cast<PhoneBookReader*>(&reader)) {
        book->forEach(take);
        return;
    }
    SourceContact source;
    while (reader.next(source))
        take(source);
}

} // namespace

ImportCancelled::ImportCancelled()
    : Error(QStringLiteral("Importação cancelada; a agenda ficou como estava."))
{
}

QString ImportSummary::text() const
{
    // Counts as the user's language writes them ("200.000" in Portuguese).
    const QLocale locale;
    const auto count = [&locale](qint64 value) { return locale.toString(value); };
    QStringList lines;
    lines.append(imported == 1 ? QStringLiteral("1 contato importado.")
                               : QStringLiteral("%1 contatos importados.").arg(count(imported)));
    if (idsKept > 0)
        lines.append(QStringLiteral("%1 mantiveram o número (ID) da tabela Paradox.").arg(count(idsKept)));
    if (idsRestored > 0)
        lines.append(QStringLiteral("%1 mantiveram o número (ID) da agenda de origem.").arg(count(idsRestored)));
    if (cut > 0)
        lines.append(QStringLiteral("%1 com valores cortados ao tamanho do campo.").arg(count(cut)));
    if (overflowing > 0)
        lines.append(QStringLiteral("%1 com mais telefones ou e-mails do que os campos comportam (só o primeiro de cada foi importado).").arg(count(overflowing)));
    if (skipped > 0)
        lines.append(QStringLiteral("%1 sem nome, e-mail nem telefone, ignorados.").arg(count(skipped)));
    return lines.join(QLatin1Char('\n'));
}

Importer::Importer(QString book, QString bookLabel, QString paradoxHelper)
    : m_book(std::move(book))
    , m_bookLabel(std::move(bookLabel))
    , m_paradoxHelper(std::move(paradoxHelper))
{
}

ImportSummary Importer::run(const QStringList& files, const Progress& progress)
{
    const std::unique_ptr<ContactEngine> book = openPhoneBook(m_book, m_bookLabel, BookUse::Import);
    // Declared after `book`, so it is destroyed first, while the engine it came from still exists.
    const std::unique_ptr<BulkInsert> insert = book->beginBulkInsert();
    ImportSummary summary;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QString& path = files.at(index);
        const QString& label = path;
        // Checked as each file's turn comes, so a missing third file throws after two have been
        // added; these are then left uncommitted.
        if (!QFileInfo(path).isFile())
            throw ImportError(label, QStringLiteral("o arquivo não existe ou não é um arquivo comum"));
        const FileKind kind = detectFileKind(path);
        const ContactOrigin origin = originOf(kind);
        // Asked anew for each file, since the answer may depend on its origin. The second argument
        // says whether the file is alone; several files may carry the same numbers.
        const Numbering numbering = insert->numbering(origin, files.size() == 1);
        if (numbering == Numbering::Refused)
            throw ImportError(label, QStringLiteral("o arquivo já é uma agenda do Ardelo; abra-o no Ardelo ou faça uma cópia com o comando backup"));
        std::unique_ptr<ContactReader> reader;
        qint64 lastNumber = 0;
        if (kind == FileKind::PhoneBook) {
            auto phoneBook = std::make_unique<PhoneBookReader>(path, label);
            if (numbering == Numbering::Kept)
                lastNumber = phoneBook->lastNumber();
            reader = std::move(phoneBook);
        } else {
            reader = openReader(kind, path, label, m_paradoxHelper);
        }
        // Picks the counter once per file, so that the summary can tell numbers kept from a phone
        // book from those of a Paradox table.
        qint64& kept = origin == ContactOrigin::PhoneBookFile ? summary.idsRestored : summary.idsKept;
        readInto(*reader, index, files.size(), progress, summary, [&](const SourceContact& source, const Fitted& fitted) {
            // 0 means that there is no number to keep. With Numbering::Kept an ID of 17 is passed
            // on as 17, while a missing one or -3 becomes 0; under another numbering every contact
            // gets 0.
            const qint64 id = numbering == Numbering::Kept && source.id && *source.id >= 1 ? *source.id : 0;
            if (insert->add(fitted.values, schema::foldedKey(fitted.values[kNomeField]).toUtf8(), id))
                ++kept;
        });
        // Called once the file's contacts are in. The value is 0 unless this was a phone book file
        // whose numbers are kept.
        insert->countPast(lastNumber);
    }
    // The last chance to cancel, as only the commit follows. An empty file list also gets here and
    // commits with all counts at 0.
    if (progress && !progress(1.0))
        throw ImportCancelled();
    insert->commit();
    return summary;
}

} // namespace ardelo::io
