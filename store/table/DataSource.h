#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace ardelo {

class ContactTable;
class Field;

// What the table tells the controls bound to it.
enum class DataEvent {
    ActiveChanged,  // the table was opened or closed
    RecordChanged,  // the current record is another one, or was read again: reload every value
    FieldChanged,   // one field's value changed (the Field is given)
    StateChanged,   // the RecordState changed
    ViewChanged,    // the window of records about the current one was refilled or scrolled
    UpdateRecord,   // put your pending text into your field now (may raise)
    FocusControl,   // the control bound to the given Field should take the keyboard focus
};

// A control's end of the link (a data-bound box, the list). Implemented by
// widgets; the store knows nothing else about them.
class DataLink {
public:
    virtual ~DataLink() = default;
    // Called for every event of the table. `field` is set for FieldChanged
    // and FocusControl, null otherwise. UpdateRecord may raise; every other
    // event must not.
    virtual void dataEvent(DataEvent event, const Field* field) = 0;
};

// DataSource1: connects one table to any number of data links, and starts
// editing on behalf of a control when automatic editing is on.
class DataSource : public QObject {
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    void setDataSet(ContactTable* table);
    ContactTable* dataSet() const { return m_table; }

    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

    void attach(DataLink* link);
    void detach(DataLink* link);

    // Asked by a control before it takes a change from the user. When the
    // table is Browsing, automatic editing is on and the table may be
    // changed, calls StartEdit (which may raise). Returns whether the table
    // is now Editing or Inserting, i.e. whether the control may take the change.
    bool edit();

    // Called by the table; forwards to every attached link in attach order.
    void notify(DataEvent event, const Field* field);

private:
    friend class ContactTable;
    // The table is being destroyed: forget it without telling anyone.
    void tableDestroyed() noexcept { m_table = nullptr; }

    ContactTable* m_table = nullptr;
    bool m_autoEdit = true;
    QList<DataLink*> m_links;
};

// A control's binding to one field through a data source: keeps its link
// attached to the source and finds the field by name once the table is open.
// Either may be set first; a destroyed source simply unbinds.
class FieldLink {
public:
    explicit FieldLink(DataLink& link);
    ~FieldLink();
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;

    DataSource* dataSource() const { return m_source; }
    void setDataSource(DataSource* source);

    const QString& fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name) { m_fieldName = name; }

    // The source's table (open or not); null while unbound.
    ContactTable* table() const;
    // The bound field: null while unbound, the table is closed or the name is unknown.
    Field* field() const;

private:
    DataLink& m_link;
    QPointer<DataSource> m_source;
    QString m_fieldName;
};

} // namespace ardelo
