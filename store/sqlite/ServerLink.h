#pragma once

// A phone book file may be a link to a phone book on a server: a small
// SQLite file, marked by its application id, whose only content is the
// server's connection string (never a password: the server's own means of
// authentication are used). A link can sit read-only on a shared drive, so
// that every computer of an office opens the same phone book.

#include <QString>

#include <optional>

namespace ardelo {

namespace sqlite {
class Connection;
}

namespace serverlink {

// PRAGMA application_id of a link ("ArLk").
inline constexpr int kApplicationId = 0x41724C6B;

// The connection string a link holds; nothing when `connection` is not a
// link. One read of the file's header when it is not.
std::optional<QString> serverOf(sqlite::Connection& connection);

// The connection string of the link at `path`, read without opening the
// file for writing (so that a link on a shared drive is never marked in use
// nor locked for writing); nothing when its header is not a link's or it
// cannot be read here, where opening it as a phone book says why.
std::optional<QString> serverOfFile(const QString& path);

// Writes a link to `conninfo` at `path` (mode 0644: it holds no secret).
// Refuses a string that holds a password or cannot be parsed, and an
// existing file, which is never touched.
void createLink(const QString& path, const QString& conninfo);

} // namespace serverlink
} // namespace ardelo
