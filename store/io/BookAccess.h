#pragma once

#include <QString>

#include <memory>

namespace ardelo::sqlite {
class Connection;
}

namespace ardelo::io {

// Opens an existing phone book only for reading, checked to be one; where
// the folder refuses even the shared index of the write-ahead log, reads it
// as immutable. Raises EngineError or DatabaseError naming `label`.
std::unique_ptr<sqlite::Connection> openBookForReading(const QString& path, const QString& label);

} // namespace ardelo::io
