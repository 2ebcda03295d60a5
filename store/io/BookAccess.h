#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace ardelo::sqlite {
class Connection;
}

namespace ardelo::io {

// Opens an existing phone book only for reading, checked to be one; where
// the folder refuses even the shared index of the write-ahead log, reads it
// as immutable. Raises EngineError or DatabaseError naming `label`.
std::unique_ptr<sqlite::Connection> openBookForReading(const QString& path, const QString& label);

// Whether `target` is a connection string (postgresql:// or postgres://).
bool namesServer(const QString& target);

// The server a book names: a postgresql:// connection string, or a link
// file holding one. Nothing for a phone book file (or no file at all). A
// connection string that holds a password is refused (PgError), before it
// can reach a message.
std::optional<QString> serverNamedBy(const QString& book);

} // namespace ardelo::io
