#pragma once

#include "table/DataSource.h"

#include <QLineEdit>
#include <QString>

class QMenu;

namespace ardelo {
class ContactTable;
class Field;
} // namespace ardelo

// A data-bound box: shows one field of the table's current record and puts
// the user's changes back into it.
//
// - A change by the user (typing, Backspace, Delete, paste, cut, undo, a
//   drop) first asks the data source to start editing; while the table is
//   not Editing or Inserting and will not start, the box takes no change.
// - A read-only field (ID) or a read-only table never takes a change; the ID
//   box beeps on characters a number cannot hold and is right-aligned while
//   it does not have the focus.
// - At most field size characters (Unicode code points); no limit for ID.
//   A phone that would go over (a paste, a key) first loses its spacing and
//   punctuation, keeping a leading +, as an imported one does; an e-mail
//   that would go over is refused with a beep; a name is cut.
// - Escape reloads the text from the field and selects it; when the box
//   holds nothing of its own to reload, it drops the pending record.
// - A changed box puts its text into the field when the focus leaves it and
//   when the table asks (UpdateRecord). If the field refuses, the box
//   selects its text, takes the focus back and the error goes on.
// - Text from the record never counts as a change.
class DataLineEdit : public QLineEdit, public ardelo::DataLink {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)

public:
    explicit DataLineEdit(QWidget* parent = nullptr);
    ~DataLineEdit() override;

    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name);

    // Binds the box to a data source (null unbinds). The source must outlive
    // the binding; set it to null or destroy the box first.
    void setDataSource(ardelo::DataSource* source);
    ardelo::DataSource* dataSource() const { return m_link.dataSource(); }

    // The bound field: null while unbound, the table is closed or the name
    // is unknown.
    ardelo::Field* field() const;

    // Whether the user changed the text since it last came from the field.
    bool isChanged() const { return m_changed; }

    void dataEvent(ardelo::DataEvent event, const ardelo::Field* field) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    ardelo::ContactTable* table() const;
    bool tablePending() const;
    // The field and the table may be changed at all (not ID, not read-only).
    bool fieldWritable() const;
    // Asks the table to start editing; true when the box may take a change
    // now. May raise (the table's StartEdit).
    bool takeChange();
    // Runs a change of QLineEdit's own (undo, cut, paste ...) after asking.
    void changeBy(void (QLineEdit::*change)());

    void reload();
    void putText();
    void applyFieldLimits();
    void updateAlignment();
    void keyPressWhileLocked(QKeyEvent* event);
    QMenu* createContextMenu();

    ardelo::FieldLink m_link{*this};
    int m_sizeLimit = 0;          // characters the field holds, 0 for no limit
    bool m_changed = false;
    bool m_loading = false;       // text being set from the record
    bool m_everFocused = false;   // the first window activation counts as entry
};
