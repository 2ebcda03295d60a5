#pragma once

#include <QString>

namespace ardelo::pg {

// The phone book on a server: the table "Contatos" with the six fields, the
// folded name key NomeChave (computed by Ardelo, compared byte-wise) and the
// token of the client that inserted each contact; an order index; and a
// trigger that tells every listening client that the table changed.
inline constexpr const char* kChangeChannel = "ardelo_contatos";

// The version of the server's format, the one row of "ContatosFormato"
// (a table made before it holds none, and is version 1's format).
inline constexpr int kServerFormatVersion = 1;

// Creates the phone book in the database `conninfo` names. Raises PgError
// when the server cannot be reached or the table exists already (nothing is
// then touched).
void createPhoneBook(const QString& conninfo);

// Raises PgError (Refused, in Portuguese) when the database `conninfo` names
// does not keep its texts in UTF-8: it could not hold every letter a name
// may have. Raises PgError naming the server when it cannot be reached.
void requireUtf8Database(const QString& conninfo);

} // namespace ardelo::pg
