#pragma once

#include <QString>

namespace ardelo::schema {

// The search and order key of a name: letter case and accents folded away.
// Stored beside every contact (NomeChave) by every engine, and computed
// only by this program.
QString foldedKey(const QString& name);

} // namespace ardelo::schema
