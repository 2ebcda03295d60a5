#include "ContactTable.h"

#include "ContactTableImpl.h"
#include "NameKey.h"
#include "engine/ContactEngine.h"
#include "engine/Error.h"
#include "engine/PhoneBooks.h"
#include "engine/UserText.h"

#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <array>

namespace ardelo {

namespace {

[[noreturn]] void raiseRecordLocked()
{
    throw EngineError(UserText::recordLocked(), EngineFault::Busy);
}

// Values as the phone book holds them once written (UTF-8: a lone
// surrogate becomes U+FFFD).
ContactValues storedForm(ContactValues values)
{
    for (QString& value : values)
        if (!value.isValidUtf16())
            value = QString::fromUtf8(value.toUtf8());
    return values;
}

// A random (version 4) UUID from the process's generator, which the system
// seeded once: QUuid::createUuid() asks the system for every one, a system
// call per new contact.
QByteArray newInsertToken()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
    bytes[6] = char((quint8(bytes[6]) & 0x0f) | 0x40);  // version 4
    bytes[8] = char((quint8(bytes[8]) & 0x3f) | 0x80);  // the RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toByteArray(QUuid::WithoutBraces);
}

} // namespace

// --- Impl: fields ------------------------------------------------------------

ContactTable::Impl::Impl(ContactTable& owner)
    : q(owner)
{
    for (int index = 0; index < ContactTable::kFieldCount; ++index)
        fields[index] = std::make_unique<Field>(owner, contactFieldDef(index), index);
}

QString ContactTable::Impl::fieldText(int index) const
{
    if (state == RecordState::Closed || (!window.hasCurrent() && !isPending()))
        return QString();
    return window.values()[index];
}

void ContactTable::Impl::putFieldText(int index, const QString& text)
{
    requireOpen();
    if (!isPending())
        tableError(UserText::tr("Not in edit or insert mode"));
    window.values()[index] = text;
    modified = true;
    notify(DataEvent::FieldChanged, fields[index].get());
}

// --- Impl: checks ------------------------------------------------------------

void ContactTable::Impl::tableError(const QString& message) const
{
    throw DatabaseError(QStringLiteral("%1: %2").arg(q.objectName(), message));
}

void ContactTable::Impl::requireOpen() const
{
    if (state == RecordState::Closed)
        tableError(UserText::tr("Cannot perform this operation on a closed dataset"));
}

void ContactTable::Impl::requireWritable() const
{
    if (!readOnly)
        return;
    tableError(readOnlyRefusal(store->readOnlyReason()));
}

// --- Impl: notifications -------------------------------------------------------

void ContactTable::Impl::notify(DataEvent event, const Field* field)
{
    const QList<DataSource*> targets = sources;  // a control may unbind itself meanwhile
    for (DataSource* source : targets)
        if (sources.contains(source))
            source->notify(event, field);
}

void ContactTable::Impl::changed()
{
    window.forgetEdges();
    if (notifiedState != state) {
        notifiedState = state;
        notify(DataEvent::StateChanged);
    }
    notify(DataEvent::RecordChanged);
    notify(DataEvent::ViewChanged);
}

// --- Impl: the view ------------------------------------------------------------

void ContactTable::Impl::showChangesFromElsewhere(int roomBelow)
{
    if (state != RecordState::Browsing) {
        viewStale = state != RecordState::Closed;  // read again once settled
        return;
    }
    // A dialog is open (a nested event loop), perhaps asking whether to
    // delete the contact it names: the current contact must not change
    // under it. The next change heard reads the view again.
    if (QThread::currentThread()->loopLevel() > 1)
        return;
    viewStale = false;
    {
        const NameOrderWindow::FreshSnapshot snapshot(window);
        if (!window.hasCurrent()) {
            window.showFirst();
        } else {
            const int place = std::min(window.currentRow(), std::max(0, window.viewRows() - 1 - std::max(0, roomBelow)));
            // Where fewer records follow, showAt() keeps the window full
            // from before.
            window.showAt(window.currentListed(), place);
        }
    }
    changed();
}

// --- Impl: pending record ------------------------------------------------------

void ContactTable::Impl::releaseLock() noexcept
{
    if (lockedId != 0)
        store->unlock(lockedId);
    lockedId = 0;
}

void ContactTable::Impl::writePending()
{
    // Required check in field order; only Nome can fail it. A value of
    // blanks alone is no value: it would show as an empty row.
    for (const auto& field : fields) {
        if (field->required() && !field->readOnly() && window.values()[field->index()].trimmed().isEmpty()) {
            notify(DataEvent::FocusControl, field.get());
            throw DatabaseError(UserText::tr("Field '%1' must have a value").arg(field->name()));
        }
    }
    const int row = window.currentRow();
    const bool inserting = state == RecordState::Inserting;
    const QString nome = window.values().name();
    OrderPosition written{false, foldedKey(nome).toUtf8(), 0};
    if (inserting) {
        insertPending(written, row);
        return;
    }
    const qint64 id = written.id = lockedId;
    const WindowRow& stored = window.current();
    const bool renamed = stored.view.id != id || stored.view.nome != nome;
    const bool keepsPlace = !renamed;  // stays where it is in the order
    if (renamed) {
        window.forgetTailUnlessBefore(stored.at);
        window.forgetTailUnlessBefore(written);
    }
    const UpdateResult result = store->update(id, editedFrom, window.values());
    switch (result.outcome) {
    case UpdateOutcome::Written:
        break;
    case UpdateOutcome::Gone:
        throw EngineError(UserText::tr("Cannot save the contact: it was deleted by another user."), EngineFault::Refused);
    case UpdateOutcome::ChangedMeanwhile:
        // Another program wrote it (or put another contact under its
        // number) although it was locked: saving would overwrite that.
        throw EngineError(UserText::tr("Cannot save the contact: another program changed it while it was being edited."),
                          EngineFault::Refused);
    }
    written = result.at;
    releaseLock();
    state = RecordState::Browsing;
    modified = false;
    if (keepsPlace && !viewStale) {
        // It kept its name and nothing else changed meanwhile: it stays
        // where it is and holds what was just written; nothing to read.
        window.values() = storedForm(window.values());
        changed();
        return;
    }
    // Read back: the boxes show what was stored. The window needs refilling
    // only when the record may have moved in the order (or another client
    // changed the phone book meanwhile); its new place is known from what
    // was written.
    {
        const NameOrderWindow::FreshSnapshot snapshot(window);
        const bool stale = viewStale;
        viewStale = false;
        if (!keepsPlace || stale || !window.loadCurrent())
            window.showAt(ListedContact{written, nome}, row);
    }
    changed();
}

void ContactTable::Impl::insertPending(OrderPosition& written, int row)
{
    // The view about the new record is read inside the write, which it
    // sees; the record itself is not read again: it holds what was just
    // written, as SQLite stores it. Should the write fail after all, the
    // view and the pending values are as they were.
    NameOrderWindow::Shown shownBefore = window.setAside();
    try {
        // Made once per new record: a retry after a write whose outcome was
        // unknown stores it once.
        if (insertToken.isEmpty())
            insertToken = newInsertToken();
        store->insert(window.values(), written.key, insertToken, [&](qint64 id) {
            written.id = id;
            ContactValues stored = storedForm(shownBefore.values);
            stored.setId(id);
            window.showInserted(ListedContact{written, stored.name()}, row, stored, viewStale);
        });
    } catch (...) {
        window.putBack(std::move(shownBefore));
        throw;
    }
    insertToken.clear();
    viewStale = false;
    state = RecordState::Browsing;
    modified = false;
    if (window.keysPending()) {
        // Rows another program left to re-key: repaired first, then the
        // view read again.
        const NameOrderWindow::FreshSnapshot snapshot(window);
        const ContactValues stored = window.values();
        window.showAt(ListedContact{written, stored.name()}, row, 3, &stored);
    }
    changed();
}

void ContactTable::Impl::discardPending()
{
    switch (state) {
    case RecordState::Closed:
    case RecordState::Browsing:
        return;
    case RecordState::Inserting: {
        state = RecordState::Browsing;
        modified = false;
        insertToken.clear();
        viewStale = false;
        const NameOrderWindow::FreshSnapshot snapshot(window);
        window.showLast();
        break;
    }
    case RecordState::Editing: {
        const OrderPosition at = window.currentPosition();
        const int row = window.currentRow();
        releaseLock();
        state = RecordState::Browsing;
        modified = false;
        const NameOrderWindow::FreshSnapshot snapshot(window);
        if (viewStale)
            window.showAt(ListedContact{at, window.row(row).view.nome}, row);
        else if (!window.loadCurrent())
            window.showNear(at, row);
        viewStale = false;
        break;
    }
    }
    changed();
}

void ContactTable::Impl::closeQuietly() noexcept
{
    releaseLock();
    store.reset();
    insertToken.clear();
    viewStale = false;
    state = RecordState::Closed;
    modified = false;
    readOnly = false;
    window.detach();
}

// --- ContactTable ------------------------------------------------------------

ContactTable::ContactTable(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(*this))
{
    setObjectName(QStringLiteral("Table1"));
}

ContactTable::~ContactTable()
{
    // Closing neither writes nor tells anyone: the controls may be gone.
    d->closeQuietly();
    for (DataSource* source : d->sources)
        source->tableDestroyed();
}

void ContactTable::setServerWait(std::function<void(bool)> wait)
{
    d->serverWait = std::move(wait);
    if (d->store)
        d->store->setWaitListener(d->serverWait);
}

void ContactTable::setRepairProgress(RepairProgress progress)
{
    d->window.setRepairProgress(std::move(progress));
}

void ContactTable::setFilePath(const QString& name)
{
    d->filePath = name;
}

QString ContactTable::filePath() const
{
    return d->filePath;
}

void ContactTable::open()
{
    if (d->state != RecordState::Closed)
        return;
    try {
        d->store = openPhoneBook(d->filePath, d->filePath, BookUse::Edit, objectName());
        d->store->setChangeListener([impl = d.get()] { impl->showChangesFromElsewhere(); });
        d->store->setWaitListener(d->serverWait);
        d->readOnly = d->store->isReadOnly();
        d->window.attach(*d->store);
        d->state = RecordState::Browsing;
        {
            const NameOrderWindow::FreshSnapshot snapshot(d->window);
            d->window.showFirst();
            d->window.noteDataVersion();
        }
        // A repair of keys that could not write leaves it read-only.
        d->readOnly = d->store->isReadOnly();
        d->store->openedSoundly();
    } catch (...) {
        d->closeQuietly();
        throw;
    }
    d->window.forgetEdges();
    d->notify(DataEvent::ActiveChanged);
    d->changed();
}

void ContactTable::close() noexcept
{
    if (d->state == RecordState::Closed)
        return;
    d->closeQuietly();
    try {
        d->window.forgetEdges();
        d->notify(DataEvent::ActiveChanged);
        d->changed();
    } catch (...) {
        // Links do not raise on these events; nothing to add if one does.
    }
}

bool ContactTable::isOpen() const
{
    return d->state != RecordState::Closed;
}

void ContactTable::requireWritable() const
{
    d->requireWritable();
}

bool ContactTable::isReadOnly() const
{
    return d->readOnly;
}

QString ContactTable::openingNotice() const
{
    return d->store ? d->store->openingNotice() : QString();
}

RecordState ContactTable::state() const
{
    return d->state;
}

bool ContactTable::modified() const
{
    return d->modified;
}

Field& ContactTable::field(int index)
{
    return *d->fields.at(index);
}

const Field& ContactTable::field(int index) const
{
    return *d->fields.at(index);
}

Field& ContactTable::fieldByName(const QString& name)
{
    Field* found = findField(name);
    if (found == nullptr)
        d->tableError(UserText::fieldNotFound(name));
    return *found;
}

Field* ContactTable::findField(const QString& name)
{
    for (const auto& field : d->fields)
        if (field->name().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

ContactTable::Impl::Settled ContactTable::Impl::settle()
{
    requireOpen();
    if (!isPending())
        return Settled::Nothing;
    notify(DataEvent::UpdateRecord);
    if (modified) {
        writePending();
        return Settled::Written;
    }
    discardPending();
    return Settled::Discarded;
}

void ContactTable::SettlePending()
{
    d->settle();
}

void ContactTable::WritePending()
{
    d->requireOpen();
    if (!d->isPending())
        return;
    d->notify(DataEvent::UpdateRecord);
    d->writePending();
}

void ContactTable::DiscardPending()
{
    d->requireOpen();
    d->discardPending();
}

void ContactTable::AppendBlank()
{
    d->requireOpen();
    SettlePending();
    d->requireWritable();
    if (!d->window.showCachedNewAtEnd()) {
        const NameOrderWindow::FreshSnapshot snapshot(d->window);
        d->window.showNewAtEnd();
    }
    d->state = RecordState::Inserting;
    d->modified = false;
    d->changed();
}

void ContactTable::StartEdit()
{
    d->requireOpen();
    if (d->isPending())
        return;
    d->requireWritable();
    if (!d->window.hasCurrent()) {
        d->window.showNewAtEnd();
        d->state = RecordState::Inserting;
        d->modified = false;
        d->changed();
        return;
    }
    const OrderPosition at = d->window.currentPosition();
    if (!d->store->tryLock(at.id))
        raiseRecordLocked();
    d->lockedId = at.id;
    // Read again under the lock: another program may have changed it.
    bool present = false;
    try {
        present = d->window.loadCurrent();
    } catch (...) {
        d->releaseLock();
        throw;
    }
    if (present)
        d->editedFrom = d->window.values();
    if (!present) {
        const int row = d->window.currentRow();
        d->releaseLock();
        d->window.showNear(at, row);
        d->changed();
        throw EngineError(UserText::tr("Cannot edit the contact: it was deleted by another user."), EngineFault::Refused);
    }
    d->state = RecordState::Editing;
    d->modified = false;
    d->changed();
}

void ContactTable::DeleteCurrent()
{
    d->requireOpen();
    if (d->state == RecordState::Inserting) {
        d->discardPending();
        return;
    }
    if (!d->window.hasCurrent())
        d->tableError(UserText::tr("Cannot perform this operation on an empty dataset"));
    d->requireWritable();
    const OrderPosition at = d->window.currentPosition();
    const int row = d->window.currentRow();
    // Another program editing this contact holds its lock: do not delete under it.
    const bool lockedHere = d->lockedId == at.id;
    if (!lockedHere && !d->store->tryLock(at.id))
        raiseRecordLocked();
    d->window.forgetRemoved(at);
    // The rows about the gap are read inside the write, which sees the
    // contact gone: no second transaction of our own. Should the write
    // fail after all, the window is as it was.
    NameOrderWindow::Shown shownBefore = d->window.shown();
    bool gapClosed = false;
    try {
        // A row already gone counts as removed.
        d->store->remove(at.id, [&] { gapClosed = d->window.closeGapInWrite(row); });
    } catch (...) {
        d->window.putBack(std::move(shownBefore));  // the cache may no longer hold a record that was not removed
        if (!lockedHere)
            d->store->unlock(at.id);
        throw;
    }
    if (!lockedHere)
        d->store->unlock(at.id);
    d->releaseLock();
    d->state = RecordState::Browsing;
    d->modified = false;
    if (!gapClosed) {
        // Rows another program left to re-key: repaired first.
        const NameOrderWindow::FreshSnapshot snapshot(d->window);
        d->window.closeGap(row);
    }
    d->changed();
}

bool ContactTable::HasNoRecords() const
{
    return !d->window.hasCurrent();
}

bool ContactTable::FindNamePrefix(const QString& fieldName, const QString& text)
{
    d->requireOpen();
    const Field& field = fieldByName(fieldName);
    if (field.index() != kNomeField)
        d->tableError(UserText::tr("Field '%1' cannot be searched").arg(field.name()));
    SettlePending();
    // Only the name index exists, so the text is cut to the name's size.
    const QByteArray key = foldedKey(cutToCodePoints(text, field.size())).toUtf8();
    if (key.isEmpty())
        return false;
    {
        const NameOrderWindow::FreshSnapshot snapshot(d->window);
        if (!d->window.showFirstWithKeyPrefix(key))
            return false;
    }
    d->changed();
    return true;
}

void ContactTable::MoveTo(int viewRow)
{
    d->requireOpen();
    if (viewRow < 0 || viewRow >= d->window.rowCount())
        return;
    const WindowRow target = d->window.row(viewRow);
    SettlePending();
    if (target.isNew)
        return;  // the pending record itself: settling it kept it current
    {
        const NameOrderWindow::FreshSnapshot snapshot(d->window);
        d->window.showRecord(target, viewRow);
    }
    d->changed();
}

void ContactTable::MoveBy(int rows)
{
    d->requireOpen();
    const bool appending = d->state == RecordState::Inserting;
    // Leaving an untouched new record upwards: dropping it already puts the
    // last record current, the row just above where the new one was.
    if (d->settle() == Impl::Settled::Discarded && appending && rows < 0)
        ++rows;
    if (rows == 0 || !d->window.hasCurrent())
        return;
    bool moved = false;
    {
        const NameOrderWindow::FreshSnapshot snapshot(d->window);
        // The move goes by the rows the user saw; then the view shows what
        // the phone book holds now around where it landed.
        moved = d->window.moveBy(rows);
        moved = d->window.placeAnewIfChangedElsewhere() || moved;
    }
    if (moved)
        d->changed();
}

void ContactTable::MoveFirst()
{
    d->requireOpen();
    SettlePending();
    {
        const NameOrderWindow::FreshSnapshot snapshot(d->window);
        d->window.showFirst();
    }
    d->changed();
}

void ContactTable::MoveLast()
{
    d->requireOpen();
    SettlePending();
    {
        const NameOrderWindow::FreshSnapshot snapshot(d->window);
        d->window.showLast();
    }
    d->changed();
}

void ContactTable::showStoredChanges(int roomBelow)
{
    d->requireOpen();
    d->showChangesFromElsewhere(roomBelow);
}

void ContactTable::setViewRows(int rows)
{
    rows = std::max(1, rows);
    if (rows == d->window.viewRows())
        return;
    d->window.setViewRows(rows);
    // Closed; or asked while its progress is shown, in the middle of a
    // repair of keys, or while an operation waits for the server: the
    // operation under way fills the view.
    if (d->state == RecordState::Closed || d->window.repairing() || d->store->isWaiting())
        return;
    // Refill about the current record, never touching a pending one's values.
    {
        const auto snapshot = d->store->snapshot();
        NameOrderWindow& window = d->window;
        switch (d->state) {
        case RecordState::Closed:
            return;
        case RecordState::Inserting: {
            const ContactValues pending = window.values();
            window.showNewAtEnd();
            window.values() = pending;
            break;
        }
        case RecordState::Editing: {
            const ContactValues pending = window.values();
            window.showAt(window.currentListed(), std::min(window.currentRow(), rows - 1));
            window.values() = pending;
            break;
        }
        case RecordState::Browsing:
            if (!window.hasCurrent())
                window.showFirst();
            else
                window.showAt(window.currentListed(), std::min(window.currentRow(), rows - 1));
            break;
        }
    }
    d->window.forgetEdges();
    d->notify(DataEvent::ViewChanged);
}

int ContactTable::viewRows() const
{
    return d->window.viewRows();
}

int ContactTable::rowCount() const
{
    return d->window.rowCount();
}

int ContactTable::currentRow() const
{
    return d->window.currentRow();
}

const ViewRow& ContactTable::row(int index) const
{
    static const ViewRow none;
    if (index < 0 || index >= d->window.rowCount())
        return none;
    if (index == d->window.currentRow() && d->isPending()) {
        d->pendingView.id = d->window.row(index).view.id;
        d->pendingView.nome = d->window.values().name();
        return d->pendingView;
    }
    return d->window.row(index).view;
}

bool ContactTable::atFirst() const
{
    return d->window.atFirst();
}

bool ContactTable::atLast() const
{
    return d->window.atLast();
}

void ContactTable::addDataSource(DataSource* source)
{
    if (!d->sources.contains(source))
        d->sources.append(source);
}

void ContactTable::removeDataSource(DataSource* source)
{
    d->sources.removeAll(source);
}

} // namespace ardelo
