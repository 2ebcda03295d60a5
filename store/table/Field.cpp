/*
 * Gives access to one field of the table's current record and holds the text rules for what goes
 * in. A Field stores no value: reads and writes are passed by field index to the table's
 * implementation, and setText() checks and cuts before it passes the text on. The free functions
 * work on plain strings and need no table.
 */
#include "Field.h"

#include "ContactTable.h"
#include "ContactTableImpl.h"
#include "engine/Error.h"
#include "engine/UserText.h"

#include <algorithm>

namespace ardelo {

const FieldDef& contactFieldDef(int index)
{
    return kContactFields[index];
}

QString cutToCodePoints(const QString& text, int codePoints)
{
    qsizetype units = 0;
    for (int taken = 0; taken < codePoints && units < text.size(); ++taken) {
        // A pair counts as one code point but two units: "a", an emoji and "b" cut to 2 keep three
        // units. A lone surrogate counts as one.
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size()
            && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return units >= text.size() ? text : text.left(units);
}

QString toOneLine(const QString& text, int* position)
{
    const auto breaksTheLine = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(text.cbegin(), text.cend(), breaksTheLine))
        return text;
    QString line;
    line.reserve(text.size());
    const qsizetype at = position != nullptr ? *position : 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            // Compared with the original position, not the one being lowered: "a\r\nb" with
            // position 3 becomes "a b" with position 2.
            if (position != nullptr && i < at)
                --*position;
            continue;  // the LF after it becomes the space
        }
        line.append(breaksTheLine(text.at(i)) ? QChar(QLatin1Char(' ')) : text.at(i));
    }
    return line;
}

Field::Field(ContactTable& table, const FieldDef& def, int index)
    : m_table(table)
    , m_def(def)
    , m_index(index)
{
}

QString Field::objectName() const
{
    return m_table.objectName() + name();
}

QString Field::text() const
{
    return m_table.d->fieldText(m_index);
}

void Field::setText(const QString& text)
{
    // Thrown before the table is touched, so the value stays as it was.
    if (m_def.readOnly)
        throw DatabaseError(UserText::tr("Field '%1' cannot be modified").arg(name()));
    m_table.d->putFieldText(m_index, m_def.kind == FieldKind::String ? cutToCodePoints(text, m_def.size) : text);
}

bool Field::canModify() const
{
    return !m_def.readOnly && m_table.isOpen() && !m_table.isReadOnly();
}

} // namespace ardelo
