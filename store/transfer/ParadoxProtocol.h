#pragma once

// What the Paradox reading process (programs/ardelo-paradox.cpp) writes on its
// standard output for the reader in the importing process: a header with the
// table's fields, then every record's raw bytes, then an end mark. Native
// byte order: both ends are this program on one machine.
//
//   'H' u32 fileVersion, i32 codePage, u32 encrypted, u32 fieldCount, u32 recordCount,
//       per field: u8 type, u32 length, u32 nameLength, name bytes
//   'R' u32 length, record bytes           (once per record)
//   'E' u32 length, message (UTF-8)        (the table cannot be read; nothing follows)
//   'Z'                                    (every record was sent)

#include <cstdint>

namespace ardelo::io::paradox {

inline constexpr char kHeader = 'H';
inline constexpr char kRecord = 'R';
inline constexpr char kError = 'E';
inline constexpr char kEnd = 'Z';

// Field types of the Paradox format that the six fields accept.
inline constexpr std::uint8_t kAlpha = 0x01;
inline constexpr std::uint8_t kShort = 0x03;
inline constexpr std::uint8_t kLong = 0x04;
inline constexpr std::uint8_t kAutoInc = 0x16;

// An error's message: the reader's English text (one the importer's
// translation holds, in its context "Ardelo"), the number its %1 stands for
// and the library's or the system's own words for the cause, either of them
// empty, separated by this byte.
inline constexpr char kMessagePart = '\x1f';

// A record, a field name and a message are never longer than this.
inline constexpr std::uint32_t kMaxChunk = 1 << 20;

} // namespace ardelo::io::paradox
