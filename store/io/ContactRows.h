#pragma once

// Every contact of a phone book (a file, a link or a server's connection
// string) in name order, read as it goes from one snapshot: nothing is held
// beyond the row at hand, so a million contacts cost no more memory than ten.

#include <QString>

#include <functional>
#include <string_view>

namespace ardelo::io {

// One contact's six fields in the table's order (ID, Nome, Telefone,
// TelefoneComercial, Celular, Email), the UTF-8 bytes as the store holds
// them; valid only during the call.
using ContactFields = std::string_view[6];

struct NameOrderReader {
    // Called once before the first row with the number of contacts in the
    // snapshot, when set (counting costs a pass over the table).
    std::function<void(qint64 total)> counted;
    // Called for every contact, in name order (letter case and accents
    // ignored, ties by ID). May raise to stop the reading.
    std::function<void(const ContactFields& fields)> row;
};

// Reads the contacts of `book` (named `bookLabel` in errors). Raises
// EngineError, DatabaseError or PgError, or whatever `reader` raises.
void readContactsInNameOrder(const QString& book, const QString& bookLabel, const NameOrderReader& reader);

} // namespace ardelo::io
