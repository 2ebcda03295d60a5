// Placeholder until the store lands.
#include "ContactTable.h"
#include "Error.h"
namespace ardelo {
struct ContactTable::Impl {};
namespace { [[noreturn]] void todo() { throw DatabaseError(QStringLiteral("not built yet")); } }
ContactTable::ContactTable(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}
// Defined here, after Impl, because unique_ptr can destroy Impl only where its type is complete.
ContactTable::~ContactTable() = default;
void ContactTable::setTableName(const QString&) {}
QString ContactTable::tableName() const { return QStringLiteral("banco.db"); }
void ContactTable::open() { todo(); }
// Does nothing and throws nothing, so it may be called on a table that was never opened.
void ContactTable::close() noexcept {}
// While this is false, Field::canModify answers false for every field, whatever the field's
// definition says.
bool ContactTable::isOpen() const { return false; }
bool ContactTable::isReadOnly() const { return false; }
RecordState ContactTable::state() const { return RecordState::Closed; }
bool ContactTable::modified() const { return false; }
Field& ContactTable::field(int) { todo(); }
const Field& ContactTable::field(int) const { todo(); }
Field& ContactTable::fieldByName(const QString&) { todo(); }
// Gives a null pointer for any name, where fieldByName throws instead, so callers must test the
// result.
Field* ContactTable::findField(const QString&) { return nullptr; }
void ContactTable::SettlePending() { todo(); }
void ContactTable::WritePending() { todo(); }
void ContactTable::DiscardPending() { todo(); }
void ContactTable::AppendBlank() { todo(); }
void ContactTable::StartEdit() { todo(); }
void ContactTable::DeleteCurrent() { todo(); }
bool ContactTable::HasNoRecords() const { return true; }
bool ContactTable::FindNamePrefix(const QString&, const QString&) { todo(); }
void ContactTable::MoveTo(int) { todo(); }
void ContactTable::MoveBy(int) { todo(); }
void ContactTable::MoveFirst() { todo(); }
void ContactTable::MoveLast() { todo(); }
void ContactTable::setViewRows(int) {}
int ContactTable::viewRows() const { return 1; }
int ContactTable::rowCount() const { return 0; }
// No row is current: -1 lies outside the rows, in keeping with a rowCount of 0.
int ContactTable::currentRow() const { return -1; }
const ViewRow& ContactTable::row(int) const { todo(); }
// True together with atLast, as fits a table without records, which has nowhere to move in either
// direction.
bool ContactTable::atFirst() const { return true; }
bool ContactTable::atLast() const { return true; }
void ContactTable::addDataSource(DataSource*) {}
void ContactTable::removeDataSource(DataSource*) {}
}
