#pragma once

#include <QString>

namespace ardelo::io {

enum class FileKind { VCard, Csv, Paradox, PhoneBook };

// What a file holds, found from its first bytes; the extension decides only
// between kinds the content leaves open (".vcf" text that does not begin
// with a card is read as a vCard, so the error says what is wrong with it).
FileKind detectFileKind(const QString& path);

// True when `head` (the first bytes of a file) is the header of a Paradox
// table (.db), versions 3.0 to 7.0.
bool looksLikeParadoxTable(const QByteArray& head);

} // namespace ardelo::io
