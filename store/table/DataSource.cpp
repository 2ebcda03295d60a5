/*
 * Joins one table to the controls that show it. The table's events come in through notify() and go
 * out to the attached links, while a control's wish to change something goes through edit() back
 * to the table. A FieldLink keeps a control's link attached to one source and looks the field up
 * by name at each call. Both setters leave the old partner before they join the new one, and both
 * destructors rely on that by setting null.
 */
#include "DataSource.h"

#include "ContactTable.h"

namespace ardelo {

DataSource::DataSource(QObject* parent)
    : QObject(parent)
{
}

DataSource::~DataSource()
{
    // With a table still set, this unregisters from it and sends ActiveChanged to the remaining
    // links; after tableDestroyed() it does nothing.
    setDataSet(nullptr);
}

void DataSource::setDataSet(ContactTable* table)
{
    if (m_table == table)
        return;
    if (m_table != nullptr)
        m_table->removeDataSource(this);
    m_table = table;
    if (m_table != nullptr)
        m_table->addDataSource(this);
    notify(DataEvent::ActiveChanged, nullptr);
}

void DataSource::attach(DataLink* link)
{
    if (!m_links.contains(link))
        m_links.append(link);
}

void DataSource::detach(DataLink* link)
{
    m_links.removeAll(link);
}

bool DataSource::edit()
{
    if (m_table == nullptr || !m_table->isOpen())
        return false;
    if (m_autoEdit && m_table->state() == RecordState::Browsing && !m_table->isReadOnly())
        m_table->StartEdit();
    // Read after StartEdit, which may have changed it. A table already Editing or Inserting gives
    // true even with automatic editing off.
    const RecordState state = m_table->state();
    return state == RecordState::Editing || state == RecordState::Inserting;
}

void DataSource::notify(DataEvent event, const Field* field)
{
    // A link may detach itself while being told; walk a copy.
    const QList<DataLink*> links = m_links;
    for (DataLink* link : links)
        if (m_links.contains(link))
            link->dataEvent(event, field);
}

FieldLink::FieldLink(DataLink& link)
    : m_link(link)
{
}

FieldLink::~FieldLink()
{
    setDataSource(nullptr);
}

void FieldLink::setDataSource(DataSource* source)
{
    if (m_source == source)
        return;
    // A QPointer reads as null once its source is destroyed, so no detach is tried on a dead
    // source.
    if (m_source != nullptr)
        m_source->detach(&m_link);
    m_source = source;
    if (m_source != nullptr)
        m_source->attach(&m_link);
}

ContactTable* FieldLink::table() const
{
    return m_source != nullptr ? m_source->dataSet() : nullptr;
}

Field* FieldLink::field() const
{
    ContactTable* const t = table();
    if (t == nullptr || !t->isOpen() || m_fieldName.isEmpty())
        return nullptr;
    return t->findField(m_fieldName);
}

} // namespace ardelo
