#pragma once

// Keeping a phone book safe: a consistent copy while Ardelo may be running,
// and a check of the file's integrity and of its name keys.

#include "engine/BookCheck.h"

#include <QString>

namespace ardelo::io {

// What a backup does with a file already at its copy's name.
enum class ExistingCopy {
    Refused,   // never overwritten
    Replaced,  // the user asked to replace it (see files::ReplacedFile)
};

// Copies `book` to `copy` with SQLite's online backup: one snapshot, taken
// while other programs may be writing. A file at `copy` is refused, or
// replaced once the new copy is complete, never when it is the book itself
// or another program has it open; on failure `copy` is as it was. Raises
// EngineError (also when another computer holds the book).
// A link, or a postgresql:// connection string, is the phone book on its
// server: its contacts are written to a new phone book file.
void backupPhoneBook(const QString& book, const QString& bookLabel, const QString& copy,
                     ExistingCopy existing = ExistingCopy::Refused);

using ardelo::CheckReport;
using ardelo::RowFaults;

// Reads the whole book: SQLite's integrity check, the phone book's
// structure, every row's ID and folded name key. Never writes. Raises only
// when the file cannot be opened at all. A link, or a postgresql://
// connection string, is the phone book on its server: its table is
// checked, and the server that cannot be reached raises.
CheckReport checkPhoneBook(const QString& book, const QString& bookLabel);

} // namespace ardelo::io
