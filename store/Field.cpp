/*
 * Gives access to one column of the contact table by its index. The text stays in the table's
 * implementation, which text and setText call, so the table must outlive its fields.
 */
#include "Field.h"

#include "ContactTable.h"
#include "ContactTableImpl.h"
#include "Error.h"
#include "UserText.h"

namespace ardelo {

const FieldDef& contactFieldDef(int index)
{
    return kContactFields[index];
}

// Counts a surrogate pair as one and never splits it: cutting "a", an emoji of two units and "b"
// to 2 code points keeps 1 + 2 = 3 units.
QString cutToCodePoints(const QString& text, int codePoints)
{
    qsizetype units = 0;
    for (int taken = 0; taken < codePoints && units < text.size(); ++taken) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size()
            && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return units >= text.size() ? text : text.left(units);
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
    if (m_def.readOnly)
        throw DatabaseError(UserText::tr("Field '%1' cannot be modified").arg(name()));
    // Only String fields are cut to their size; other kinds are passed on at full length.
    m_table.d->putFieldText(m_index, m_def.kind == FieldKind::String ? cutToCodePoints(text, m_def.size) : text);
}

bool Field::canModify() const
{
    return !m_def.readOnly && m_table.isOpen() && !m_table.isReadOnly();
}

} // namespace ardelo
