#pragma once

#include <QByteArray>

#include <optional>

namespace ardelo {

// The smallest UTF-8 text greater than every text that begins with
// `prefix` (valid UTF-8), for a prefix search as the range [prefix, bound):
// the prefix with its last code point incremented, skipping the surrogate
// range, and dropped when it is already U+10FFFF. Nothing when every code
// point is U+10FFFF (no upper bound). Incrementing the last byte instead
// would make invalid UTF-8 for some prefixes, which a server refuses.
std::optional<QByteArray> prefixUpperBound(const QByteArray& prefix);

} // namespace ardelo
