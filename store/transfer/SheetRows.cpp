/*
 * Turns an .xlsx archive into rows of text with libzip and QXmlStreamReader. The constructor
 * follows the package's relationships to the workbook, its first sheet and the shared strings,
 * loads those strings whole, and leaves the sheet's part open. next() then takes tokens from the
 * sheet, giving the parser another chunk through readMore() whenever it runs dry. startCell() and
 * endCell() gather each cell into the row being built, and a finished row reaches the caller
 * through a queue. The shared strings have to be loaded before the first row, since cells refer to
 * them by index.
 */
#include "SheetRows.h"

#include "ImportError.h"
#include "engine/UserText.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

namespace ardelo::io {

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
// A cell, a shared string and a whole part read at once are bounded, so
// that a damaged or hostile archive is an error, not a huge allocation.
constexpr qsizetype kMaxCellChars = 1 << 20;
constexpr qint64 kMaxPartBytes = 256 * 1024 * 1024;
constexpr int kMaxColumns = 16384;  // XFD, the last column a sheet has

const QString kRelationships = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

struct ZipClose {
    // Discarded rather than closed: the archive is only read, so there is nothing to write back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// "C12" -> 2; -1 when it names no column.
int columnOf(QStringView reference)
{
    // Letters count as digits from 1 to 26, so the sum starts at 1 and the result at 0: "AB12"
    // gives 1, then 1 * 26 + 2 = 28, returned as 27. The limit is checked at each letter, so that
    // a long run of them cannot overflow the int.
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isLetter(); ++i) {
        const char16_t c = reference[i].toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return -1;
        column = column * 26 + (c - u'A' + 1);
        if (column > kMaxColumns)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

// A part's path inside the archive, from a relationship's target seen from `base` ("xl/").
QString partPath(const QString& base, const QString& target)
{
    // A target with a leading slash starts at the archive's root, where entry names have no such
    // slash.
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = (base + target).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size();) {
        if (parts[i] == QLatin1String("..") && i > 0) {
            // The ".." goes together with the folder before it, and the index steps back to what
            // moved into their place: "xl/" with "../custom/a.xml" becomes "custom/a.xml".
            parts.remove(i - 1, 2);
            --i;
        } else if (parts[i] == QLatin1String(".")) {
            parts.remove(i);
        } else {
            ++i;
        }
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace

struct SheetRows::Archive {
    std::unique_ptr<zip_t, ZipClose> zip;
    // Declared after the archive so that it is destroyed first: an open entry reads from its
    // archive.
    std::unique_ptr<zip_file_t, ZipFileClose> sheet;
    // The unpacked size, in the same unit as sheetRead; it stays 0 when the archive does not tell
    // it.
    qint64 sheetBytes = 0;
    qint64 sheetRead = 0;

    bool has(const QString& name) const { return zip_name_locate(zip.get(), name.toUtf8().constData(), 0) >= 0; }

    // A whole (small) part; empty when it is missing.
    QByteArray read(const QString& name, const QString& label) const
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(zip.get(), name.toUtf8().constData(), 0, &stat) != 0)
            return QByteArray();
        // The buffer is allocated from this size before anything is read, so a part whose size is
        // not given is refused too.
        if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > quint64(kMaxPartBytes))
            throw ImportError(label, UserText::tr("the spreadsheet has a part too large (%1)").arg(name));
        const std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen(zip.get(), name.toUtf8().constData(), 0));
        if (!file)
            throw ImportError(label, UserText::damagedSpreadsheet(name));
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        // A short read and libzip's -1 both differ from the size, so half a part is never returned
        // as a whole one.
        if (zip_fread(file.get(), bytes.data(), stat.size) != zip_int64_t(stat.size))
            throw ImportError(label, UserText::damagedSpreadsheet(name));
        return bytes;
    }
};

namespace {

// Relationship Id -> target, and the target of the first one of `type` (a suffix).
struct Relationships {
    QHash<QString, QString> targets;
    QString ofType(const QString& typeSuffix) const { return byType.value(typeSuffix); }
    QHash<QString, QString> byType;
};

Relationships readRelationships(const QByteArray& xml)
{
    Relationships found;
    QXmlStreamReader reader(xml);
    // A parse error ends the loop as the end of the text does, and what was found before it is
    // kept. An empty part gives empty tables, which sends the constructor to its default names.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString target = attributes.value(QLatin1String("Target")).toString();
        found.targets.insert(attributes.value(QLatin1String("Id")).toString(), target);
        const QString type = attributes.value(QLatin1String("Type")).toString();
        // The type is a URI of which only the last segment is kept, so
        // ".../relationships/sharedStrings" is found as "sharedStrings" whatever comes before it.
        const QString suffix = type.section(QLatin1Char('/'), -1);
        if (!found.byType.contains(suffix))
            found.byType.insert(suffix, target);
    }
    return found;
}

// The text of the <t> elements inside the current element (a shared string
// <si> or an inline <is>), rich text runs joined, phonetic guides left out.
QString readStringItem(QXmlStreamReader& reader, const QString& label)
{
    QString text;
    // The item's own start tag has been read already, hence 1; the loop ends when its end tag
    // brings this to 0. Two runs holding "Ana" and " Lima" give "Ana Lima".
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && !reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (reader.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (reader.name() == QLatin1String("t") && phonetic == 0) {
                text += reader.readElementText();
                // readElementText() has consumed the end tag of <t>, so no EndElement will come to
                // undo the increment above.
                --depth;
                if (text.size() > kMaxCellChars)
                    throw ImportError(label, UserText::spreadsheetTextTooLong());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (reader.name() == QLatin1String("rPh"))
                --phonetic;
        }
    }
    return text;
}

} // namespace

SheetRows::SheetRows(const QString& path, const QString& label)
    : m_label(label)
    , m_archive(std::make_unique<Archive>())
    , m_xml(std::make_unique<QXmlStreamReader>())
{
    int error = 0;
    m_archive->zip.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!m_archive->zip) {
        // zip_open() reports its failure as a bare number; a temporary error object turns it into
        // words, which are copied before that object is released.
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, error);
        const QString cause = QString::fromLocal8Bit(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        throw ImportError(label, UserText::tr("not a readable .xlsx spreadsheet (%1)").arg(cause));
    }
    // The workbook, from the package's relationships.
    QString workbook = partPath(QString(), readRelationships(m_archive->read(QStringLiteral("_rels/.rels"), label))
                                               .ofType(QStringLiteral("officeDocument")));
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const QByteArray workbookXml = m_archive->read(workbook, label);
    if (workbookXml.isEmpty())
        throw ImportError(label, UserText::tr("not an .xlsx spreadsheet (the archive has no workbook)"));
    const QString base = workbook.left(workbook.lastIndexOf(QLatin1Char('/')) + 1);
    // For "xl/workbook.xml" the base is "xl/" and this gives "xl/_rels/workbook.xml.rels".
    const QString relsPath = base + QStringLiteral("_rels/") + workbook.mid(base.size()) + QStringLiteral(".rels");
    const Relationships parts = readRelationships(m_archive->read(relsPath, label));

    // The first sheet, in the workbook's order.
    QString sheet;
    {
        QXmlStreamReader reader(workbookXml);
        // Goes on past a sheet whose id leads to no target, so the first one that resolves is
        // taken.
        while (!reader.atEnd() && sheet.isEmpty()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("sheet")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                QString id = attributes.value(kRelationships, QLatin1String("id")).toString();
                // The lookup by namespace finds the id under any prefix; the literal "r:id" serves
                // a file that binds that prefix to another namespace.
                if (id.isEmpty())
                    id = attributes.value(QLatin1String("r:id")).toString();
                sheet = parts.targets.value(id);
            }
        }
    }
    sheet = sheet.isEmpty() ? base + QStringLiteral("worksheets/sheet1.xml") : partPath(base, sheet);
    if (!m_archive->has(sheet))
        throw ImportError(label, UserText::tr("the spreadsheet has no sheet"));

    const QString strings = parts.ofType(QStringLiteral("sharedStrings"));
    const QByteArray stringsXml = m_archive->read(strings.isEmpty() ? base + QStringLiteral("sharedStrings.xml")
                                                                    : partPath(base, strings), label);
    // A workbook may do without shared strings. The list then stays empty, and a cell that refers
    // to one is refused in endCell().
    if (!stringsXml.isEmpty()) {
        QXmlStreamReader reader(stringsXml);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("si"))
                m_sharedStrings.append(readStringItem(reader, label));
        }
        // An error may have ended the loop inside a string, whose first half is in the list by
        // now; without this check it would pass for the whole text.
        if (reader.hasError())
            throw ImportError(label, UserText::tr("the spreadsheet is damaged (its texts: %1)").arg(reader.errorString()));
    }

    // Needed for progress() alone: without a size the sheet is still read, and progress() answers
    // 1.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_archive->zip.get(), sheet.toUtf8().constData(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        m_archive->sheetBytes = qint64(stat.size);
    m_archive->sheet.reset(zip_fopen(m_archive->zip.get(), sheet.toUtf8().constData(), 0));
    if (!m_archive->sheet)
        throw ImportError(label, UserText::damagedSpreadsheet(sheet));
}

// Defined here because Archive and QXmlStreamReader are incomplete types in the header, and
// unique_ptr needs them complete to delete them.
SheetRows::~SheetRows() = default;

double SheetRows::progress() const
{
    // Counts the bytes handed to the parser, which run ahead of the rows returned by up to a
    // chunk.
    return m_archive->sheetBytes > 0 ? std::min(1.0, double(m_archive->sheetRead) / double(m_archive->sheetBytes)) : 1.0;
}

void SheetRows::fail(qint64 row, const QString& what) const
{
    throw ImportError(m_label, row, what);
}

bool SheetRows::readMore()
{
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    const zip_int64_t read = zip_fread(m_archive->sheet.get(), chunk.data(), zip_uint64_t(chunk.size()));
    if (read < 0)
        fail(m_rowNumber, UserText::damagedSpreadsheet(QString::fromLocal8Bit(zip_file_strerror(m_archive->sheet.get()))));
    // The end of the part. next() asks for more only when the parser still needs it, so it treats
    // this as a truncated sheet.
    if (read == 0)
        return false;
    chunk.truncate(qsizetype(read));
    m_archive->sheetRead += read;
    m_xml->addData(chunk);
    return true;
}

void SheetRows::startCell()
{
    const QXmlStreamAttributes attributes = m_xml->attributes();
    m_cell = Cell{};
    // Only this type needs a lookup; the value of any other cell is kept as written.
    m_cell.shared = attributes.value(QLatin1String("t")) == QLatin1String("s");
    m_cell.column = columnOf(attributes.value(QLatin1String("r")));
    // Without a usable reference the cell follows the last one: after cells in A and C the row
    // holds three entries, so this one becomes column 3, which is D.
    if (m_cell.column < 0)
        m_cell.column = int(m_row.size());
    m_cell.open = true;
}

void SheetRows::endCell()
{
    QString value = std::move(m_cell.value);
    if (m_cell.shared) {
        bool ok = false;
        const qsizetype index = value.toLongLong(&ok);
        // An empty value does not parse as a number, so a shared cell without its index is refused
        // here too.
        if (!ok || index < 0 || index >= m_sharedStrings.size())
            fail(m_rowNumber, UserText::tr("the spreadsheet is damaged (text %1 does not exist)").arg(value));
        value = m_sharedStrings.at(index);
    }
    // Fills the columns the row skipped: with only A present and C arriving, size is 1 and column
    // 2, so one empty string is added for B. The limit in columnOf() bounds this padding.
    while (m_row.size() < m_cell.column)
        m_row.append(QString());
    // The column is there already when cells come out of order or twice; the later value replaces
    // the earlier one.
    if (m_cell.column < m_row.size())
        m_row[m_cell.column] = std::move(value);
    else
        m_row.append(std::move(value));
    // Also clears `open`, so that elements between two cells are ignored.
    m_cell = Cell{};
}

bool SheetRows::next(QList<QString>& cells, qint64& row)
{
    // One token at a time, so that a chunk of the archive may end anywhere,
    // in the middle of a text too.
    while (m_rows.empty() && !m_atEnd) {
        const QXmlStreamReader::TokenType token = m_xml->readNext();
        if (token == QXmlStreamReader::Invalid) {
            // Running out of data is the normal state between two chunks, and before the first:
            // once addData() has been called, the parser resumes where it stopped. Any other error
            // is real damage.
            if (m_xml->error() != QXmlStreamReader::PrematureEndOfDocumentError)
                fail(m_rowNumber, UserText::damagedSpreadsheet(m_xml->errorString()));
            if (!readMore())
                fail(m_rowNumber, UserText::tr("the spreadsheet ends in the middle of a row"));
        } else if (token == QXmlStreamReader::StartElement) {
            const QStringView name = m_xml->name();
            if (name == QLatin1String("row")) {
                bool ok = false;
                const qint64 number = m_xml->attributes().value(QLatin1String("r")).toLongLong(&ok);
                // A row without a number follows the one before it: after row 5 it is 6.
                m_rowNumber = ok ? number : m_rowNumber + 1;
                m_row.clear();
                m_inRow = true;
            } else if (name == QLatin1String("c") && m_inRow) {
                startCell();
            } else if (m_cell.open) {
                // The value: <v>, or an inline string's <t> runs outside
                // its phonetic guides.
                if (name == QLatin1String("v") || (name == QLatin1String("t") && m_cell.phonetic == 0))
                    m_cell.inText = true;
                else if (name == QLatin1String("rPh"))
                    ++m_cell.phonetic;
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (m_cell.inText) {
                // Appended, not assigned: a text cut by the end of a chunk arrives as several
                // tokens. The limit is tested at each piece, before the value can grow much beyond
                // it.
                m_cell.value += m_xml->text();
                if (m_cell.value.size() > kMaxCellChars)
                    fail(m_rowNumber, UserText::spreadsheetTextTooLong());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = m_xml->name();
            if (m_cell.open && (name == QLatin1String("v") || name == QLatin1String("t"))) {
                m_cell.inText = false;
            } else if (m_cell.open && name == QLatin1String("rPh")) {
                --m_cell.phonetic;
            } else if (m_cell.open && name == QLatin1String("c")) {
                endCell();
            } else if (name == QLatin1String("row")) {
                // A <row> without cells is queued as well, as an empty list under its own number.
                m_rows.emplace_back(m_rowNumber, std::move(m_row));
                m_row.clear();
                m_inRow = false;
            } else if (name == QLatin1String("sheetData")) {
                // Rows stand only inside this element, so the rest of the part is neither read nor
                // checked.
                m_atEnd = true;
            }
        } else if (token == QXmlStreamReader::EndDocument) {
            m_atEnd = true;
        }
    }
    // Once the sheet has ended this holds for every later call too, and the caller's `cells` and
    // `row` are left as they were.
    if (m_rows.empty())
        return false;
    row = m_rows.front().first;
    cells = std::move(m_rows.front().second);
    m_rows.pop_front();
    return true;
}

} // namespace ardelo::io
