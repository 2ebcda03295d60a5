#pragma once

// The parts of the file format the table needs beyond Schema.h: the checks
// made at opening and the repair of folded keys left stale by other clients.

#include <QString>

#include <functional>

namespace ardelo::sqlite {
class Connection;
}

namespace ardelo::schema {

// The statement that builds the order index: every field after (NomeChave,
// ID), so that reads in name order never visit the table.
const char* orderIndexSql();

// Checks that the opened file is a phone book: a database, with the
// contact table, the six fields bound by name (ignoring case) with kinds
// they accept, and the store's own key column and triggers. The order index
// may be missing (an interrupted repair, or another program dropped it):
// the file is read without it, and the next writer's repair builds it.
// Raises DatabaseError "<tableObject>: Field 'X' not found" /
// "<tableObject>: Type mismatch for field 'X', expecting: K actual: K",
// or EngineError naming the file for anything else. Reads only.
void verify(sqlite::Connection& connection, const QString& tableObject);

// Cheap test (one index probe) for rows whose folded key may be stale.
bool needsRepair(sqlite::Connection& connection);

// Whether the order index is missing (dropped by a repair of many rows, or
// by another program): the next repair by a writer builds it, also when no
// row waits for its key.
bool orderIndexMissing(sqlite::Connection& connection);

// Told how far a repair has come: `done` of `total` steps (the rows to
// re-key, and for a repair of many also the building of the order index).
// Called between the repair's statements; must not raise.
using RepairProgress = std::function<void(qint64 done, qint64 total)>;

// Recomputes the folded key of every row listed as stale and empties the
// list, in batches of its own IMMEDIATE transactions, so that an
// interrupted repair keeps the batches it committed. For many rows (an
// import by another program) the order index is dropped with the first
// batch and built again with the last, which costs about one building of
// the index instead of an index update in random order for each row; a
// repair that finds the index missing finishes such an interrupted one.
// The first transaction waits for no other writer, so that a file another
// program is writing raises EngineError SQLITE_BUSY at once; once begun,
// the later batches wait as long as the connection's busy timeout. Raises
// EngineError; what was committed stays. `progress` is told only of
// repairs of more than one batch.
void repairKeys(sqlite::Connection& connection, const RepairProgress& progress = {});

} // namespace ardelo::schema
