#pragma once

#include "ContactFields.h"

#include <QString>

namespace ardelo {

class ContactTable;

// The six fields' fixed descriptions, in table order (0 = ID ... 5 = Email).
const FieldDef& contactFieldDef(int index);

// `text` cut to at most `codePoints` Unicode code points, never splitting a
// surrogate pair.
QString cutToCodePoints(const QString& text, int codePoints);

// A field holds one line of text: a line break (CR LF as one), a tab, or a
// Unicode line or paragraph separator in `text` becomes a space. When given,
// `position` (an index into `text`) is moved to the same place in the result.
QString toOneLine(const QString& text, int* position = nullptr);

// One field object of the table (Table1ID, Table1Nome, ...). Its value is
// that of the table's current record; an empty text is "no value".
// Owned by its ContactTable; never copied.
class Field {
public:
    Field(ContactTable& table, const FieldDef& def, int index);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    QString name() const { return QString::fromLatin1(m_def.name); }
    QString objectName() const;  // table's object name + field name, e.g. "Table1Nome"
    FieldKind kind() const { return m_def.kind; }
    int size() const { return m_def.size; }
    bool required() const { return m_def.required; }
    bool readOnly() const { return m_def.readOnly; }
    int displayWidth() const { return m_def.displayWidth; }
    int index() const { return m_index; }
    ContactTable& table() const { return m_table; }

    // The current record's value as text ("" when empty or no record).
    QString text() const;
    bool isNull() const { return text().isEmpty(); }

    // Puts a value into the pending record: cut to the field's size (never
    // splitting a character), sets the record's modified flag and tells the
    // data links. Raises DatabaseError "Field 'ID' cannot be modified" for a
    // read-only field and "Table1: Not in edit or insert mode" when nothing is
    // pending; the value is then unchanged.
    void setText(const QString& text);

    // Whether this field may be changed at all: the field is not read-only
    // and the table is open and writable. It does not require a pending
    // record: a box asks this before it lets the data source start editing.
    bool canModify() const;

private:
    ContactTable& m_table;
    const FieldDef& m_def;
    int m_index;
};

} // namespace ardelo
