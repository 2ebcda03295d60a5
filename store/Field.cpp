// Placeholder until the store lands.
#include "Field.h"
#include "ContactTable.h"
namespace ardelo {
Field::Field(ContactTable& table, const FieldDef& def, int index) : m_table(table), m_def(def), m_index(index) {}
QString Field::objectName() const { return m_table.objectName() + name(); }
QString Field::text() const { return {}; }
void Field::setText(const QString&) {}
bool Field::canModify() const { return false; }
}
