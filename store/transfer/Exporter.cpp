/*
 * Turns the contacts of a phone book, read one at a time, into vCard, CSV or spreadsheet output.
 * The two text formats append each contact to one shared buffer, which goes to the device when it
 * reaches a threshold and once more at the end; spreadsheet rows go to a writer that is given the
 * device after the last contact. A vCard property is escaped in a scratch string first and folded
 * into the buffer afterwards, so folding measures the bytes as they will stand in the file. Failed
 * writes and cancelling leave by exception, when part of the output may already be on the device.
 */
#include "Exporter.h"

#include "engine/ContactEngine.h"
#include "table/ContactFields.h"
#include "CsvCells.h"
#include "engine/Error.h"
#include "engine/PhoneBooks.h"
#include "SheetFormats.h"
#include "engine/UserText.h"

#include <QIODevice>

#include <charconv>
#include <memory>
#include <string>
#include <string_view>

namespace ardelo::io {

namespace {

constexpr qsizetype kFlushAt = 256 * 1024;
constexpr int kProgressEvery = 4096;

// Everything below works on the UTF-8 bytes as SQLite holds them: every
// character that needs escaping or quoting is ASCII, so no text is decoded,
// and nothing is allocated per contact.
using Bytes = std::string_view;

// Copies the runs between special characters whole; `plain` marks where the current run began. A
// line feed becomes a backslash and an n, and a carriage return is dropped, so CRLF gives one
// escaped break, not two. "a,b" comes out as "a\,b".
void appendEscaped(std::string& out, Bytes value)
{
    size_t plain = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' && c != ',' && c != ';' && c != '\n' && c != '\r')
            continue;
        out.append(value.substr(plain, i - plain));
        plain = i + 1;
        if (c == '\n')
            out.append("\\n");
        else if (c != '\r')
            out.append({'\\', c});
    }
    out.append(value.substr(plain));
}

// Appends `line` and CRLF, folded so that no line is longer than 75
// octets; a fold never splits a UTF-8 sequence.
void appendFolded(std::string& out, Bytes line)
{
    constexpr size_t kLimit = 75;
    size_t start = 0;
    bool first = true;
    // The first pass runs whatever the size, so an empty line still gets its CRLF. Later passes
    // take 74 bytes because the leading space counts towards the 75: a line of 200 bytes is cut
    // into 75, 74 and 51.
    while (first || start < line.size()) {
        const size_t room = first ? kLimit : kLimit - 1;
        size_t end = std::min(line.size(), start + room);
        // A byte of the form 10xxxxxx continues a character, so a cut that would fall before one
        // moves back to that character's first byte.
        while (end < line.size() && end > start && (quint8(line[end]) & 0xC0) == 0x80)
            --end;
        if (!first)
            out.push_back(' ');
        out.append(line.substr(start, end - start));
        out.append("\r\n");
        start = end;
        first = false;
    }
}

// The name goes in unescaped and directly before the value, so it must bring its own colon.
// `scratch` is overwritten, so `value` must not point into it.
void appendProperty(std::string& out, std::string& scratch, Bytes name, Bytes value)
{
    scratch.assign(name);
    appendEscaped(scratch, value);
    appendFolded(out, scratch);
}

Bytes trimmed(Bytes text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

void appendCard(std::string& out, std::string& scratch, Bytes nome, Bytes telefone, Bytes comercial, Bytes celular,
                Bytes email)
{
    out.append("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    appendProperty(out, scratch, kContactFields[kNomeField].vcard, nome);
    // N wants family and given names apart: the last word is taken as the
    // family name.
    const Bytes name = trimmed(nome);
    // "Maria da Silva" gives "N:Silva;Maria da;;;", and a single word such as "Ana" gives
    // "N:Ana;;;;". The semicolons that part the name are added outside appendEscaped, which would
    // put a backslash before them.
    const size_t space = name.rfind(' ');
    scratch.assign("N:");
    appendEscaped(scratch, space == Bytes::npos ? name : name.substr(space + 1));
    scratch.push_back(';');
    if (space != Bytes::npos)
        appendEscaped(scratch, trimmed(name.substr(0, space)));
    scratch.append(";;;");
    appendFolded(out, scratch);
    if (!telefone.empty())
        appendProperty(out, scratch, kContactFields[kTelefoneField].vcard, telefone);
    if (!comercial.empty())
        appendProperty(out, scratch, kContactFields[kComercialField].vcard, comercial);
    if (!celular.empty())
        appendProperty(out, scratch, kContactFields[kCelularField].vcard, celular);
    if (!email.empty())
        appendProperty(out, scratch, kContactFields[kEmailField].vcard, email);
    out.append("END:VCARD\r\n");
}

void appendCsvCell(std::string& out, Bytes value, bool guard)
{
    const bool guarded = guard && CsvCells::needsGuard(QByteArrayView(value.data(), qsizetype(value.size())));
    // Spaces at either end are quoted so that they stay part of the cell. A comma needs no quotes
    // here, since the delimiter is the semicolon.
    bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    quote = quote || value.find_first_of(";\"\n\r") != Bytes::npos;
    if (quote)
        out.push_back('"');
    // The apostrophe goes inside the quotes, which makes it the first character of the cell's
    // value.
    if (guarded)
        out.push_back('\'');
    if (value.find('"') == Bytes::npos) {
        out.append(value);
    } else {
        // Quotes within the value are doubled: a"b is written as "a""b". The test above has
        // already put such a value in quotes.
        for (const char c : value) {
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
    }
    if (quote)
        out.push_back('"');
}

void write(QIODevice& out, std::string& buffer)
{
    // A write the disk cut short (it filled up) sets no error: the rest is
    // written again, and that write fails with its cause.
    for (qint64 done = 0, wrote = 0; done < qint64(buffer.size()); done += wrote) {
        wrote = out.write(buffer.data() + done, qint64(buffer.size()) - done);
        // Zero counts as a failure too; otherwise `done` would stop advancing and the loop would
        // not end.
        if (wrote <= 0)
            throw Error(UserText::exportNotWritten(out.errorString()));
    }
    buffer.clear();
}

} // namespace

QByteArray vcardFor(const QString& nome, const QString& telefone, const QString& comercial, const QString& celular,
                    const QString& email)
{
    std::string card, scratch;
    // These arrays own the bytes that the views made below point into, so they must live until
    // appendCard returns.
    const QByteArray values[5] = {nome.toUtf8(), telefone.toUtf8(), comercial.toUtf8(), celular.toUtf8(), email.toUtf8()};
    auto bytes = [&](int i) { return Bytes(values[i].constData(), size_t(values[i].size())); };
    appendCard(card, scratch, bytes(0), bytes(1), bytes(2), bytes(3), bytes(4));
    return QByteArray(card.data(), qsizetype(card.size()));
}

qint64 exportContacts(const QString& book, const QString& bookLabel, ExportFormat format, QIODevice& out,
                      const std::function<bool(double)>& progress)
{
    std::string buffer;
    // The extra 4096 bytes leave room for the contact that takes the buffer past kFlushAt, so it
    // seldom has to grow.
    buffer.reserve(size_t(kFlushAt) + 4096);
    if (format == ExportFormat::Csv) {
        buffer.append("\xEF\xBB\xBF");
        buffer.append(CsvCells::ownHeader().join(QLatin1Char(';')).toStdString());
        buffer.append("\r\n");
    }
    std::unique_ptr<SheetWriter> sheet;
    if (format == ExportFormat::Xlsx)
        sheet = sheetformats::get().spreadsheetWriter(CsvCells::ownHeader());
    qint64 written = 0;
    qint64 total = 0;
    std::string scratch;
    // One contact's six fields, ID first.
    static_assert(kContactFieldCount == kEmailField + 1, "the card writes every field");
    const auto append = [&](const Bytes (&fields)[kContactFieldCount]) {
        switch (format) {
        case ExportFormat::VCard:
            appendCard(buffer, scratch, fields[kNomeField], fields[kTelefoneField], fields[kComercialField],
                       fields[kCelularField], fields[kEmailField]);
            break;
        case ExportFormat::Csv:
            for (int field = 0; field < kContactFieldCount; ++field) {
                if (field > 0)
                    buffer.push_back(';');
                // The ID, field 0, is written without a guard; the other fields may get one.
                appendCsvCell(buffer, fields[field], field > 0);
            }
            buffer.append("\r\n");
            break;
        case ExportFormat::Xlsx:
            sheet->addRow(fields, 6);
            break;
        }
        ++written;
        // Checked between contacts, so a contact is appended whole before a flush. In a
        // spreadsheet export the buffer stays empty and this does not fire.
        if (qsizetype(buffer.size()) >= kFlushAt)
            write(out, buffer);
        // An unknown or zero total is reported as 1.0 instead of dividing by zero.
        if (progress && written % kProgressEvery == 0 && !progress(total == 0 ? 1.0 : double(written) / double(total)))
            throw ExportCancelled();
    };

    const std::unique_ptr<ContactEngine> engine = openPhoneBook(book, bookLabel, BookUse::Read);
    // Holds any 64-bit number, which takes at most 20 characters with its sign. to_chars writes no
    // terminator, so the length comes from the end pointer, and the next contact overwrites the
    // digits.
    char number[24];
    const auto told = [&](qint64 count) { total = count; };
    // The count is asked for only when there is progress to report; without it `total` stays 0 and
    // is not read.
    engine->readAll(ReadOrder::ByName, progress ? std::function<void(qint64)>(told) : std::function<void(qint64)>(),
                    [&](const ContactBytes& contact) {
                        const auto end = std::to_chars(number, number + sizeof number, contact.id).ptr;
                        Bytes fields[kContactFieldCount];
                        fields[kIdField] = Bytes(number, size_t(end - number));
                        for (int field = kNomeField; field < kContactFieldCount; ++field)
                            fields[field] = contact.values[field];
                        append(fields);
                    });
    // What is left below the threshold goes out here, including a CSV header with no contacts
    // after it.
    if (sheet)
        sheet->finish(out);
    else
        write(out, buffer);
    return written;
}

} // namespace ardelo::io
