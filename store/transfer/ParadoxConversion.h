#pragma once

// The earlier release's banco.db, a Paradox table, made into a phone book
// under the same name, for the window that finds one where its phone book
// should be.

#include "Importer.h"

#include <QString>

namespace ardelo::io {

struct ParadoxConversion {
    QString keptAs;         // where the Paradox table is now
    ImportSummary summary;  // the import's, as the companion command reports it
};

// Imports the Paradox table at `path` (read by `paradoxHelper`, the
// ardelo-paradox program) into a new phone book beside it, as
// "ardelo-banco import" does, then keeps the table under a free name
// ("banco-paradox.db", "banco-paradox-2.db" ...) and gives the new book the
// table's name. Nothing is renamed until the import has succeeded, and the
// table is under one of its names at every moment: on any failure the
// table is at `path` as it was and the new book is gone. Raises the
// import's errors, or EngineError when the names cannot be changed.
ParadoxConversion convertParadoxTable(const QString& path, const QString& paradoxHelper);

} // namespace ardelo::io
