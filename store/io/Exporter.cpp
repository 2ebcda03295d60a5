/*
 * Writes a phone book's contacts to a device as vCard 3.0 or semicolon-separated CSV.
 * exportContacts reads the rows from one snapshot, renders each into a byte buffer through
 * appendCard or appendCsvCell, and passes the buffer on whenever it reaches the flush size, so
 * memory does not grow with the number of contacts. vcardFor uses the same appendCard, so a single
 * card and an exported one come out alike. A failed write or a cancel leaves by exception, and
 * what was flushed before stays on the device.
 */
#include "Exporter.h"

#include "BookAccess.h"
#include "CsvReader.h"
#include "Error.h"
#include "Sqlite.h"

#include <QIODevice>

namespace ardelo::io {

namespace {

constexpr const char* kCount = "SELECT count(*) FROM Contatos";
// exportContacts reads these columns by position: 0 is the ID and 1 to 5 follow appendCard's
// parameters, so a change of order must be made in both places. ID breaks ties between equal keys
// and keeps the output order repeatable.
constexpr const char* kAll =
    "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email FROM Contatos ORDER BY NomeChave, ID";
constexpr qsizetype kFlushAt = 256 * 1024;
constexpr int kProgressEvery = 4096;

// Escapes what would end or split a vCard value: "Silva; Ana" becomes "Silva\; Ana". Dropping the
// carriage return turns a CRLF inside a value into a single \n.
QString escapeVCard(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 8);
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            escaped.append(QLatin1Char('\\')).append(c);
        else if (c == QLatin1Char('\n'))
            escaped.append(QLatin1String("\\n"));
        else if (c != QLatin1Char('\r'))
            escaped.append(c);
    }
    return escaped;
}

// Appends `line` and CRLF, folded so that no line is longer than 75
// octets; a fold never splits a UTF-8 sequence.
void appendFolded(QByteArray& out, const QByteArray& line)
{
    constexpr qsizetype kLimit = 75;
    qsizetype start = 0;
    bool first = true;
    while (start < line.size()) {
        // The space that opens a continuation line counts towards the 75, so 160 octets fold into
        // 75, 74 and 11.
        const qsizetype room = first ? kLimit : kLimit - 1;
        qsizetype end = std::min(line.size(), start + room);
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that
        // begins it: a two-byte letter on octets 75 and 76 ends the first part after 74. The line
        // must be valid UTF-8, whose sequences have at most four bytes, so each part still moves
        // forward.
        while (end < line.size() && end > start && (quint8(line.at(end)) & 0xC0) == 0x80)
            --end;
        if (!first)
            out.append(' ');
        out.append(line.constData() + start, end - start);
        out.append("\r\n");
        start = end;
        first = false;
    }
}

void appendCard(QByteArray& out, const QString& nome, const QString& telefone, const QString& comercial,
                const QString& celular, const QString& email)
{
    out.append("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    appendFolded(out, "FN:" + escapeVCard(nome).toUtf8());
    // N wants family and given names apart: the last word is taken as the
    // family name.
    const QString trimmed = nome.trimmed();
    // "Maria da Silva" gives the family name "Silva" and the given name "Maria da"; a single word
    // becomes the family name alone.
    const qsizetype space = trimmed.lastIndexOf(QLatin1Char(' '));
    const QString family = space < 0 ? trimmed : trimmed.mid(space + 1);
    const QString given = space < 0 ? QString() : trimmed.left(space);
    // Both names are escaped before they are joined, so the semicolons between the five components
    // of N stay bare; the last three components are empty.
    appendFolded(out, "N:" + escapeVCard(family).toUtf8() + ';' + escapeVCard(given).toUtf8() + ";;;");
    if (!telefone.isEmpty())
        appendFolded(out, "TEL;TYPE=HOME,VOICE:" + escapeVCard(telefone).toUtf8());
    if (!comercial.isEmpty())
        appendFolded(out, "TEL;TYPE=WORK,VOICE:" + escapeVCard(comercial).toUtf8());
    if (!celular.isEmpty())
        appendFolded(out, "TEL;TYPE=CELL:" + escapeVCard(celular).toUtf8());
    if (!email.isEmpty())
        appendFolded(out, "EMAIL;TYPE=INTERNET:" + escapeVCard(email).toUtf8());
    out.append("END:VCARD\r\n");
}

void appendCsvCell(QByteArray& out, const QString& value, bool guard)
{
    QString cell = guard && CsvReader::needsGuard(value) ? QLatin1Char('\'') + value : value;
    // Tested after the guard is added, so the apostrophe lands inside the quotes. The value a;"b"
    // comes out as "a;""b""".
    const bool quote = cell.contains(QLatin1Char(';')) || cell.contains(QLatin1Char('"'))
        || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))
        || (!cell.isEmpty() && (cell.front().isSpace() || cell.back().isSpace()));
    if (!quote) {
        out.append(cell.toUtf8());
        return;
    }
    cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out.append('"').append(cell.toUtf8()).append('"');
}

void write(QIODevice& out, QByteArray& buffer)
{
    // A short write is a failure just as -1 is; the buffer is emptied only once the device has
    // taken all of it.
    if (out.write(buffer) != buffer.size())
        throw Error(QStringLiteral("não foi possível gravar a exportação: %1").arg(out.errorString()));
    buffer.clear();
}

} // namespace

QByteArray vcardFor(const QString& nome, const QString& telefone, const QString& comercial, const QString& celular,
                    const QString& email)
{
    QByteArray card;
    appendCard(card, nome, telefone, comercial, celular, email);
    return card;
}

qint64 exportContacts(const QString& book, const QString& bookLabel, ExportFormat format, QIODevice& out,
                      const std::function<bool(double)>& progress)
{
    const auto connection = openBookForReading(book, bookLabel);
    // One snapshot: a contact written meanwhile is either in or out, whole.
    sqlite::ReadTransaction snapshot(*connection);
    qint64 total = 0;
    // Only the progress fraction needs the total, so the count is skipped without a callback. It
    // runs inside the snapshot and therefore agrees with the rows read below.
    if (progress) {
        sqlite::Query count = connection->query(kCount);
        total = count.step() ? count.integer(0) : 0;
    }
    QByteArray buffer;
    buffer.reserve(kFlushAt + 4096);
    if (format == ExportFormat::Csv) {
        buffer.append("\xEF\xBB\xBF");
        buffer.append(CsvReader::ownHeader().join(QLatin1Char(';')).toUtf8());
        buffer.append("\r\n");
    }
    qint64 written = 0;
    sqlite::Query query = connection->query(kAll);
    while (query.step()) {
        const QString values[6] = {query.text(0), query.text(1), query.text(2),
                                   query.text(3), query.text(4), query.text(5)};
        switch (format) {
        case ExportFormat::VCard:
            appendCard(buffer, values[1], values[2], values[3], values[4], values[5]);
            break;
        case ExportFormat::Csv:
            for (int field = 0; field < 6; ++field) {
                if (field > 0)
                    buffer.append(';');
                appendCsvCell(buffer, values[field], field > 0);
            }
            buffer.append("\r\n");
            break;
        }
        ++written;
        if (buffer.size() >= kFlushAt)
            write(out, buffer);
        if (progress && written % kProgressEvery == 0 && !progress(total == 0 ? 1.0 : double(written) / double(total)))
            throw ExportCancelled();
    }
    // Sends what stayed below the flush size; a CSV export of an empty book still gets its byte
    // order mark and header here.
    write(out, buffer);
    return written;
}

} // namespace ardelo::io
