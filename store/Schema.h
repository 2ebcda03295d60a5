#pragma once

#include <QString>

namespace ardelo {

// The phone book file format, in one place: the companion command, the
// tests and the benchmarks create files only through this.
namespace schema {

// Name of the SQLite table that holds the contacts.
inline constexpr const char* kContactTable = "Contatos";

// Creates an empty phone book at `path`, readable and writable by its owner
// only. Raises EngineError when the file already exists (it is never
// touched) or cannot be created.
void createPhoneBook(const QString& path);

// The search and order key of a name: letter case and accents folded away.
QString foldedKey(const QString& name);

} // namespace schema
} // namespace ardelo
