#pragma once

// Backup and check of a phone book on a PostgreSQL server: what
// Maintenance.h does for a phone book file, for the server's table.

#include "Maintenance.h"

#include <QString>

namespace ardelo::io {

// Writes every contact of the server's phone book, from one read-only
// snapshot, to a new phone book file `copy` (the format `create` makes):
// IDs kept, name keys as stored, and the file's own counter past every
// number the server gave out. `copy` must not exist; on failure nothing is
// left there. Raises PgError (naming the server) or EngineError.
void backupServerPhoneBook(const QString& server, const QString& copy);

// The table's columns and indexes as Ardelo makes them, every row's name
// key as Ardelo folds its name, IDs unique and in range; read from one
// snapshot, never writing. Raises only when the server cannot be reached.
CheckReport checkServerPhoneBook(const QString& server);

} // namespace ardelo::io
