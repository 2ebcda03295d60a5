#pragma once

// The parts of the file format the table needs beyond Schema.h: the checks
// made at opening and the repair of folded keys left stale by other clients.

#include <QString>

namespace ardelo::sqlite {
class Connection;
}

namespace ardelo::schema {

// Checks that the opened file is a phone book: a database, with the
// contact table, the six fields bound by name (ignoring case) with kinds
// they accept, and the store's own key column, index and triggers.
// Raises DatabaseError "<tableObject>: Field 'X' not found" /
// "<tableObject>: Type mismatch for field 'X', expecting: K actual: K",
// or EngineError naming the file for anything else. Reads only.
void verify(sqlite::Connection& connection, const QString& tableObject);

// Cheap test (one index probe) for rows whose folded key may be stale.
bool needsRepair(sqlite::Connection& connection);

// Recomputes the folded key of every row listed as stale and empties the
// list, in one IMMEDIATE transaction. Raises EngineError; on failure nothing
// is changed.
void repairKeys(sqlite::Connection& connection);

} // namespace ardelo::schema
