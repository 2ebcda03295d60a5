/*
 * Decides which CSV cells need a leading apostrophe and takes it off again. The two needsGuard()
 * overloads apply one rule to QString and to UTF-8 bytes and must be changed together. unguard()
 * asks needsGuard() about the text after the apostrophe, so it removes just those that the rule
 * calls for.
 */
#include "CsvCells.h"

#include "table/ContactFields.h"

namespace ardelo::io {

const QStringList& CsvCells::ownHeader()
{
    static const QStringList header = [] {
        QStringList names;
        for (const FieldDef& field : kContactFields)
            names << QLatin1String(field.name);
        return names;
    }();
    return header;
}

bool CsvCells::needsGuard(const QString& cell)
{
    if (cell.isEmpty())
        return false;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r'");
    if (formulaStarts.contains(cell.front()))
        return true;
    // Digits alone become a number: leading zeros go, long ones turn into 1E+11.
    for (const QChar c : cell)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool CsvCells::needsGuard(QByteArrayView utf8Cell)
{
    if (utf8Cell.isEmpty())
        return false;
    if (QByteArrayView("=+-@\t\r'").contains(utf8Cell.front()))
        return true;
    for (const char c : utf8Cell)
        if (c < '0' || c > '9')
            return false;
    return true;
}

QString CsvCells::unguard(const QString& cell)
{
    // '007 becomes 007, while 'tis stays, as "tis" needs no guard.
    if (cell.startsWith(QLatin1Char('\'')) && needsGuard(cell.mid(1)))
        return cell.mid(1);
    return cell;
}

} // namespace ardelo::io
