/*
 * Sorts SQLite result codes into engine faults, so callers can test for Busy.
 */
#include "SqliteError.h"

#include <sqlite3.h>

namespace ardelo {

EngineFault faultOfSqliteCode(int code)
{
    // The low byte is the primary code: SQLITE_CONSTRAINT_CHECK, 275, becomes 19,
    // SQLITE_CONSTRAINT.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return EngineFault::Busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CONSTRAINT: return EngineFault::Refused;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_FORMAT:
    case SQLITE_MISMATCH: return EngineFault::Damaged;
    case SQLITE_CANTOPEN: return EngineFault::Unreachable;
    // SQLITE_FULL and SQLITE_IOERR end here; repairCannotWriteNow tells them by code.
    default: return EngineFault::Other;
    }
}

// Keeps the code unmasked, since insert compares it with SQLITE_CONSTRAINT_CHECK.
SqliteError::SqliteError(QString message, int sqliteCode, int systemError)
    : EngineError(std::move(message), faultOfSqliteCode(sqliteCode), sqliteCode, systemError)
{
}

} // namespace ardelo
