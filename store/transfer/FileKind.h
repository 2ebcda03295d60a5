#pragma once

#include <QString>

namespace ardelo::io {

enum class FileKind { VCard, Csv, Paradox, PhoneBook, Spreadsheet };

// What a file holds, found from its first bytes (a zip archive is taken for
// a spreadsheet); the extension decides only
// between kinds the content leaves open (".vcf" text that does not begin
// with a card is read as a vCard, so the error says what is wrong with it).
FileKind detectFileKind(const QString& path);

} // namespace ardelo::io
