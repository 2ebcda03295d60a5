#pragma once

#include "engine/Error.h"

namespace ardelo {

// What SQLite's (extended) result code `code` means to the table.
EngineFault faultOfSqliteCode(int code);

// An EngineError that SQLite raised: its fault mapped from SQLite's result
// code where it is raised, the code kept beside it (engineCode()) for the
// SQLite engine's own decisions.
class SqliteError : public EngineError {
public:
    SqliteError(QString message, int sqliteCode, int systemError = 0);
};

} // namespace ardelo
