/*
 * Brings contacts from one or more files into a phone book as a single bulk insert. Each file's
 * kind selects a reader; every contact it yields is fitted to the phone book's fields, offered to
 * the insert and counted in a summary. The commit comes last, after the insert has finished its
 * own work, progress has been asked a final time and any duplicates have been put to the review
 * callback, so an error or a cancel before then leaves by exception without committing. If the
 * review asks for duplicates to be kept, everything is read again from the start.
 */
#include "Importer.h"

#include "engine/ContactEngine.h"
#include "engine/PhoneBooks.h"
#include "table/Field.h"
#include "FileKind.h"
#include "ImportError.h"
#include "ParadoxReader.h"
#include "table/NameKey.h"
#include "SheetFormats.h"
#include "ValueFit.h"
#include "VCardReader.h"
#include "engine/UserText.h"

#include <QFileInfo>
#include <QLocale>

#include <memory>
#include <optional>
#include <vector>

namespace ardelo::io {

namespace {

constexpr int kProgressEvery = 4096;
// Reading takes most of an import's time; what the phone book leaves for
// its end (building the order index again, finding the duplicates it could
// not see meanwhile) the rest.
constexpr double kReadShare = 0.75;

// The text formats and spreadsheets share one origin; Paradox tables and phone book files have
// their own, because the insert decides from the origin how to treat the numbers a file brings.
ContactOrigin originOf(FileKind kind)
{
    switch (kind) {
    case FileKind::VCard:
    case FileKind::Csv:
    case FileKind::Spreadsheet: return ContactOrigin::Cards;
    case FileKind::Paradox: return ContactOrigin::ParadoxTable;
    case FileKind::PhoneBook: return ContactOrigin::PhoneBookFile;
    }
    return ContactOrigin::Cards;
}

// A module that cannot be loaded is told as every file that cannot be
// read: named.
const SheetFormats& sheetFormats(const QString& label)
{
    try {
        return sheetformats::get();
    } catch (const Error& error) {
        throw ImportError(label, error.message());
    }
}

std::unique_ptr<ContactReader> openReader(FileKind kind, const QString& path, const QString& label, const QString& helper)
{
    switch (kind) {
    case FileKind::VCard: return std::make_unique<VCardReader>(path, label);
    case FileKind::Csv: return sheetFormats(label).csvReader(path, label);
    case FileKind::Spreadsheet: return sheetFormats(label).spreadsheetReader(path, label);
    case FileKind::Paradox: return std::make_unique<ParadoxReader>(path, label, helper);
    // runOnce builds the PhoneBookReader itself, since it may need the book's last number before
    // reading, so this kind ends in the error below if it ever gets here.
    case FileKind::PhoneBook: break;  // read through its engine
    }
    throw ImportError(label, UserText::tr("unknown file type"));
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
        qint64 total = 0;
        m_book->readAll(ReadOrder::ById, [&](qint64 count) { total = count; }, [&](const ContactBytes& contact) {
            // A new row for each contact keeps the lists from gathering the values of earlier
            // ones.
            SourceContact row;
            row.id = contact.id;
            row.name = text(contact.values[kNomeField]);
            const auto add = [&](QStringList& to, int field) {
                if (!contact.values[field].empty())
                    to << text(contact.values[field]);
            };
            static_assert(kContactFieldCount == kEmailField + 1, "every field is read back");
            add(row.homePhones, kTelefoneField);
            add(row.workPhones, kComercialField);
            add(row.cellPhones, kCelularField);
            add(row.emails, kEmailField);
            // A phone book has no lines, so the contact's place in the reading order stands in for
            // one in the summary.
            row.line = ++m_read;
            // Set before the contact is handed on, because the receiver asks progress() while
            // handling it.
            m_progress = total > 0 ? double(m_read) / double(total) : 1.0;
            each(row);
        });
    }

    // The contacts come through forEach instead: the engine pushes them to a callback and cannot
    // be asked for one at a time. readInto looks for this class and calls forEach.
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
    // Indexed by field number. fit fills the entries from 1 on and leaves the ID's alone, as the
    // number travels separately.
    ContactValues values;
    QStringList lost;        // what did not fit, field by field, as the summary names it
    qint64 compacted = 0;    // phones that lost spacing and punctuation only
    bool overflowing = false;
};

// The fields as the window labels them.
const char* const kFieldLabels[kContactFieldCount] = {"ID", "Nome", "Telefone", "Telefone Comercial", "Celular", "Email"};

// The numbers follow the order of kFieldLabels: 2 to 4 are the three phones, 5 is the e-mail and
// the rest is plain text.
ValueKind kindOf(int field)
{
    switch (field) {
    case 2:
    case 3:
    case 4: return ValueKind::Phone;
    case 5: return ValueKind::Email;
    default: return ValueKind::Text;
    }
}

// Fits one contact to the fields; false means that nothing in it can serve as a name. `fitted` is
// then left as the contact before set it, so it must not be read.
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
    // The same Fitted serves for a whole file, so what the previous contact lost has to be cleared
    // first.
    fitted.lost.clear();
    fitted.compacted = 0;
    for (int field = 1; field < kContactFieldCount; ++field) {
        // The boxes hold one line.
        QString value = raw[field];
        // CRLF goes first so that it becomes one space; the two replacements below would make two
        // of it.
        value.replace(QLatin1String("\r\n"), QLatin1String(" "));
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        value.replace(QLatin1Char('\r'), QLatin1Char(' '));
        // The field's kind and size decide whether the value is kept, compacted, cut or left out.
        // Only the last two count as a loss; compacting is counted apart.
        FittedValue fittedValue = fitValue(value, kindOf(field), contactFieldDef(field).size);
        const QString label = QLatin1String(kFieldLabels[field]);
        switch (fittedValue.outcome) {
        case FitOutcome::Kept: break;
        case FitOutcome::Compacted: ++fitted.compacted; break;
        case FitOutcome::Cut: fitted.lost.append(UserText::tr("%1 cut").arg(label)); break;
        case FitOutcome::LeftOut: fitted.lost.append(UserText::tr("%1 not stored").arg(label)); break;
        }
        fitted.values[field] = std::move(fittedValue.value);
    }
    // Only the first value of each list was used above, so a second cell phone sets this flag even
    // when the home phone field is empty.
    fitted.overflowing = source.homePhones.size() > 1 || source.workPhones.size() > 1
        || source.cellPhones.size() > 1 || source.emails.size() > 1;
    return true;
}

// Counts what fitting did to one contact about to be stored.
void countFitting(const SourceContact& source, const Fitted& fitted, ImportSummary& summary)
{
    // Runs only for contacts the insert accepted, so duplicates and skipped contacts add nothing
    // to these counts here.
    ++summary.imported;
    summary.compacted += fitted.compacted;
    summary.overflowing += fitted.overflowing ? 1 : 0;
    if (fitted.lost.isEmpty())
        return;
    ++summary.cut;
    // `cut` goes on counting after the list of named losses is full; text() reports the
    // difference. With 12 cut and 10 named, it adds a line for 2 more.
    if (summary.losses.size() < ImportSummary::kLossesNamed)
        summary.losses.append(ValueLoss{fitted.values[1], source.line, fitted.lost});
}

// Hands every contact of `reader`, the file `index` of `fileCount`, to
// `store` fitted to the fields; counts what is skipped, stored, cut or holds
// more than the fields, and asks `progress` now and then whether to go on.
template <class Store>
void readInto(ContactReader& reader, qsizetype index, qsizetype fileCount, const Importer::Progress& progress,
              ImportSummary& summary, Store&& store)
{
    Fitted fitted;
    qint64 sinceProgress = 0;
    auto take = [&](const SourceContact& source) {
        if (progress && ++sinceProgress == kProgressEvery) {
            sinceProgress = 0;
            // Each file has an equal share, whatever its size. Halfway through the second of four
            // files this is (1 + 0.5) / 4 = 0.375.
            if (!progress((double(index) + reader.progress()) / double(fileCount)))
                throw ImportCancelled();
        }
        if (!fit(source, fitted)) {
            ++summary.skipped;
            return;
        }
        // `store` returns false for a contact the insert turned down as a duplicate.
        if (store(source, fitted))
            countFitting(source, fitted, summary);
        else
            ++summary.duplicates;
    };
    // A phone book pushes its contacts into `take`, while the other readers are asked for one
    // after another. Both ways go through the same fitting and counting.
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
    : Error(UserText::tr("Import cancelled; the phone book is as it was."))
{
}

QString ImportSummary::text() const
{
    // %Ln writes a count as the user's language does ("200.000" in
    // Portuguese) and picks its singular or plural; the English source reads
    // right for any count.
    const auto n = [](qint64 value) { return UserText::numerus(value); };
    QStringList lines;
    // This line is always present; the others appear only when their count is above zero.
    lines.append(imported == 0 ? UserText::tr("No contacts imported.") : UserText::tr("Contacts imported: %Ln.", nullptr, n(imported)));
    if (idsKept > 0)
        lines.append(UserText::tr("Contacts that kept their number (ID) from the Paradox table: %Ln.", nullptr, n(idsKept)));
    if (idsRestored > 0)
        lines.append(UserText::tr("Contacts that kept their number (ID) from the source phone book: %Ln.", nullptr, n(idsRestored)));
    if (compacted > 0)
        lines.append(UserText::tr("Phones stripped of spaces and punctuation to fit their fields (every digit kept): %Ln.", nullptr,
                                  n(compacted)));
    if (cut > 0) {
        lines.append(UserText::tr("Contacts with values that did not fit the fields: %Ln:", nullptr, n(cut)));
        for (const ValueLoss& loss : losses)
            lines.append(UserText::tr("  %1 (line %2): %3.").arg(loss.name, QString::number(loss.line), loss.fields.join(QStringLiteral(", "))));
        if (cut > losses.size())
            lines.append(UserText::tr("  and %Ln more.", nullptr, n(cut - losses.size())));
    }
    if (overflowing > 0)
        lines.append(UserText::tr("Contacts with more phones or e-mails than the fields hold (only the first of each imported): %Ln.",
                                  nullptr, n(overflowing)));
    if (skipped > 0)
        lines.append(UserText::tr("Left out, with no name, e-mail or phone: %Ln.", nullptr, n(skipped)));
    if (duplicates > 0)
        lines.append(UserText::tr("Contacts identical in every field to one already in the phone book, not imported again: %Ln.",
                                  nullptr, n(duplicates)));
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
    // No summary means that the review asked for duplicates to be kept. The first attempt ended
    // without a commit, so the second opens the phone book again and reads every file from the
    // beginning.
    if (std::optional<ImportSummary> summary = runOnce(files, progress))
        return *summary;
    const bool kept = m_keepDuplicates;
    m_keepDuplicates = true;
    const std::optional<ImportSummary> again = runOnce(files, progress);
    m_keepDuplicates = kept;
    return *again;
}

std::optional<ImportSummary> Importer::runOnce(const QStringList& files, const Progress& progress)
{
    const std::unique_ptr<ContactEngine> book = openPhoneBook(m_book, m_bookLabel, BookUse::Import);
    // Declared after `book`, so it is destroyed before it, also when an exception leaves this
    // method.
    const std::unique_ptr<BulkInsert> insert =
        book->beginBulkInsert(m_keepDuplicates ? Duplicates::Kept : Duplicates::LeftOut);
    // Reading fills the first three quarters of the bar: 0.375 of the files is reported as
    // 0.28125. With no callback this stays empty, which readInto tests for.
    const Progress reading = progress ? Progress([&](double fraction) { return progress(fraction * kReadShare); })
                                      : Progress();
    ImportSummary summary;
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QString& path = files.at(index);
        const QString& label = path;
        // detectFileKind raises nothing for a file it cannot open, so a missing file or a
        // directory is caught here.
        if (!QFileInfo(path).isFile())
            throw ImportError(label, UserText::tr("the file does not exist or is not a regular file"));
        const FileKind kind = detectFileKind(path);
        const ContactOrigin origin = originOf(kind);
        // Asked before anything is read from the file. The insert is also told whether this is the
        // only file, and it can refuse the file altogether.
        const Numbering numbering = insert->numbering(origin, files.size() == 1);
        if (numbering == Numbering::Refused)
            throw ImportError(label, UserText::tr("the file is already an Ardelo phone book; open it in Ardelo, or copy it with the backup command"));
        std::unique_ptr<ContactReader> reader;
        // Stays 0 unless the source is a phone book whose numbers are kept; it is passed to
        // countPast once that file's contacts have been offered.
        qint64 lastNumber = 0;
        if (kind == FileKind::PhoneBook) {
            auto phoneBook = std::make_unique<PhoneBookReader>(path, label);
            if (numbering == Numbering::Kept)
                lastNumber = phoneBook->lastNumber();
            reader = std::move(phoneBook);
        } else {
            reader = openReader(kind, path, label, m_paradoxHelper);
        }
        // Kept numbers are counted apart for phone books and for the other sources, as the summary
        // words them differently.
        qint64& kept = origin == ContactOrigin::PhoneBookFile ? summary.idsRestored : summary.idsKept;
        readInto(*reader, index, files.size(), reading, summary, [&](const SourceContact& source, const Fitted& fitted) {
            // 0 means that no number is asked for: the numbers are not being kept, the source has
            // none, or it is below 1.
            const qint64 id = numbering == Numbering::Kept && source.id && *source.id >= 1 ? *source.id : 0;
            const Added added = insert->add(fitted.values, foldedKey(fitted.values[kNomeField]).toUtf8(), id);
            // Counts the contacts that really got their number, not those that asked for one.
            kept += added == Added::WithItsNumber ? 1 : 0;
            return added != Added::Duplicate;
        });
        insert->countPast(lastNumber);
    }
    // Maps the insert's closing work onto the last quarter of the bar: 0.5 is reported as 0.75 +
    // 0.25 * 0.5 = 0.875.
    const std::optional<qint64> later = insert->finish(
        progress ? BulkProgress([&](double fraction) { return progress(kReadShare + (1 - kReadShare) * fraction); })
                 : BulkProgress());
    if (!later)
        throw ImportCancelled();
    // Duplicates found only at the end were counted as imported while reading, so they move from
    // one count to the other. With 100 imported, 3 duplicates and 5 found here, the result is 95
    // and 8.
    summary.duplicates += *later;
    summary.imported -= *later;
    // The last chance to cancel, still ahead of the commit.
    if (progress && !progress(1.0))
        throw ImportCancelled();
    // Comes after the counts are corrected, so the review sees the final figures, and before the
    // commit, so its answer can still discard this attempt.
    if (summary.duplicates > 0 && m_review && m_review(summary))
        return std::nullopt;  // nothing was kept
    insert->commit();
    return summary;
}

} // namespace ardelo::io
