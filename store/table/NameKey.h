#pragma once

#include <QString>

namespace ardelo {

// The search and order key of a name: letter case and accents folded away.
// Every engine stores it beside the name (as UTF-8) and orders by it, so
// that a search and the list's order ignore case and accents alike.
QString foldedKey(const QString& name);

} // namespace ardelo
