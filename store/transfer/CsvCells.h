#pragma once

// The cells of this program's own CSV, for its exporter and its reader
// alike: the header it writes, and the guard that keeps a spreadsheet from
// running a cell as a formula or turning it into a number. Plain text rules,
// no CSV parser: the exporter uses them without loading one.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace ardelo::io {

class CsvCells {
public:
    // The six field names of our own export, in order.
    static const QStringList& ownHeader();

    // Exported cells that a spreadsheet would run as a formula, or turn
    // into a number, carry a leading apostrophe; our own import takes it
    // away again. Both directions live here so they stay each other's inverse.
    static bool needsGuard(const QString& cell);
    static bool needsGuard(QByteArrayView utf8Cell);
    static QString unguard(const QString& cell);
};

} // namespace ardelo::io
