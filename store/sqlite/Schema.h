#pragma once

#include "table/ContactFields.h"
#include "table/NameKey.h"

#include <QString>

namespace ardelo {

// The phone book file format, in one place: the companion command, the
// tests and the benchmarks create files only through this.
namespace schema {

// Name of the SQLite table that holds the contacts.
using ardelo::kContactTable;

struct CreatedPhoneBook {
    // False where the file system keeps no file modes (FAT): the file is
    // then as open as the drive itself.
    bool ownerOnly = true;
};

// Creates an empty phone book at `path`, readable and writable by its owner
// only where the file system keeps file modes, with the write-ahead log
// (the rollback journal on a shared drive). Raises EngineError when the
// file already exists (it is never touched) or cannot be created.
CreatedPhoneBook createPhoneBook(const QString& path);
// The same inside `emptyFile`, a file in the making (files::FileInTheMaking)
// that will become `path` (named in errors); raises when `path` exists.
CreatedPhoneBook createPhoneBookIn(const QString& emptyFile, const QString& path);

// The journal a phone book file keeps where it lies: the write-ahead log
// on a local disk, the rollback journal on a shared drive, whose computers
// cannot share the log's index. Every file made, copied or opened for
// writing follows this.
enum class Journal { WriteAheadLog, Rollback };
Journal journalAt(const QString& path);

// The name key the file stores (NameKey.h).
using ardelo::foldedKey;

} // namespace schema
} // namespace ardelo
