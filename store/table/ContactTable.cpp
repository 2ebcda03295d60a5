#include "ContactTable.h"

#include "engine/ContactEngine.h"
#include "ContactTableImpl.h"
#include "engine/Error.h"
#include "engine/PhoneBooks.h"
#include "sqlite/Schema.h"
#include "engine/UserText.h"

#include <QDir>
#include <QScopedValueRollback>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace ardelo {

namespace {

constexpr int kSearchLength = 60;  // a search text is cut to the name's size first
constexpr int kNomeIndex = kNomeField;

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

WindowRow windowRow(const ListedContact& contact)
{
    return WindowRow{contact.at, ViewRow{contact.at.id, contact.nome}, false};
}

WindowRow windowRow(const StoredContact& contact)
{
    return WindowRow{contact.at, ViewRow{contact.at.id, contact.values[kNomeIndex]}, false};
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
    if (state == RecordState::Closed || (currentRow < 0 && !isPending()))
        return QString();
    return current[index];
}

void ContactTable::Impl::putFieldText(int index, const QString& text)
{
    requireOpen();
    if (!isPending())
        tableError(UserText::tr("Not in edit or insert mode"));
    current[index] = text;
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

const ContactTable::Impl::EdgeAnswer* ContactTable::Impl::heldAnswer(const EdgeAnswer& answer) const
{
    const WindowRow& row = window[currentRow];
    const bool holds = answer.known && answer.isNew == row.isNew && answer.id == row.at.id && answer.key == row.at.key;
    return holds ? &answer : nullptr;
}

bool ContactTable::Impl::remember(EdgeAnswer& answer, bool value) const
{
    const WindowRow& row = window[currentRow];
    answer = EdgeAnswer{true, row.at.id, row.at.key, row.isNew, value};
    return value;
}

void ContactTable::Impl::forgetEdges() const
{
    firstAnswer.known = false;
    lastAnswer.known = false;
}

void ContactTable::Impl::changed()
{
    forgetEdges();
    if (notifiedState != state) {
        notifiedState = state;
        notify(DataEvent::StateChanged);
    }
    notify(DataEvent::RecordChanged);
    notify(DataEvent::ViewChanged);
}

// --- Impl: the view ------------------------------------------------------------

ContactTable::Impl::FreshSnapshot::FreshSnapshot(Impl& impl)
{
    // Whoever shows a repair's progress may let events through meanwhile;
    // the table answers them without reading the phone book.
    const QScopedValueRollback<bool> busy(impl.repairing, true);
    ContactEngine::FreshSnapshot fresh = impl.store->freshSnapshot(impl.repairProgress);
    m_snapshot = std::move(fresh.snapshot);
    impl.keysPending = fresh.keysStale;
    if (fresh.keysWereStale)
        impl.tail.reset();
}

bool ContactTable::Impl::placeAnewIfChangedElsewhere()
{
    // An engine that announces changes has its view read again by its
    // listener; for a file, another program's commit shows at the next move.
    if (store->announcesChanges() || currentRow < 0 || window[currentRow].isNew)
        return false;
    const qint64 version = store->dataVersion();
    if (version == viewVersion)
        return false;
    viewVersion = version;
    const WindowRow& row = window[currentRow];
    showAt(ListedContact{row.at, row.view.nome}, currentRow);
    return true;
}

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
        const FreshSnapshot snapshot(*this);
        if (currentRow < 0) {
            showFirst();
        } else {
            const WindowRow& row = window[currentRow];
            const int place = std::min(currentRow, std::max(0, viewRows - 1 - std::max(0, roomBelow)));
            // Where fewer records follow, showAt() keeps the window full
            // from before.
            showAt(ListedContact{row.at, row.view.nome}, place);
        }
    }
    changed();
}

bool ContactTable::Impl::TailCache::precedesAll(const OrderPosition& at) const
{
    return full && !rows.empty() && precedes(at, rows.back().at);
}

std::optional<std::vector<ListedContact>> ContactTable::Impl::TailCache::before(const OrderPosition& at,
                                                                               int count) const
{
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [&](const ListedContact& row) { return precedes(row.at, at); });
    const auto available = std::distance(first, rows.end());
    if (available < count && full)
        return std::nullopt;
    return std::vector<ListedContact>(first, first + std::min<std::ptrdiff_t>(available, count));
}

std::vector<ListedContact> ContactTable::Impl::TailCache::after(const OrderPosition& at, int count) const
{
    std::vector<ListedContact> found;
    for (auto it = rows.rbegin(); it != rows.rend() && int(found.size()) < count; ++it)
        if (precedes(at, it->at))
            found.push_back(*it);
    return found;
}

void ContactTable::Impl::TailCache::add(const ListedContact& added)
{
    const auto place = std::find_if(rows.begin(), rows.end(),
                                    [&](const ListedContact& row) { return precedes(row.at, added.at); });
    rows.insert(place, added);
    // Two views' worth is all it is read for; what it gains beyond them by
    // appending goes again from its start.
    const std::size_t most = std::size_t(2 * std::max(1, viewRows - 1));
    if (rows.size() > most) {
        rows.resize(most);
        full = true;
    }
}

bool ContactTable::Impl::TailCache::remove(const OrderPosition& at)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const ListedContact& row) {
        return row.at.id == at.id;
    });
    if (found == rows.end())
        return false;
    rows.erase(found);
    return true;
}

void ContactTable::Impl::clearValues()
{
    for (QString& value : current)
        value.clear();
}

bool ContactTable::Impl::loadCurrent()
{
    const std::optional<StoredContact> stored = store->at(window[currentRow].at);
    if (!stored)
        return false;
    current = stored->values;
    window[currentRow].at = stored->at;
    window[currentRow].view.nome = stored->values[kNomeIndex];
    return true;
}

void ContactTable::Impl::showAt(const ListedContact& anchor, int row, int attempts, const ContactValues* known)
{
    row = std::clamp(row, 0, viewRows - 1);
    std::vector<ListedContact> before = store->before(&anchor.at, row);
    const std::vector<ListedContact> after = store->after(&anchor.at, viewRows - 1 - int(before.size()));
    // Records after it ran out: more before, so that the window stays full.
    if (int(before.size()) == row && int(before.size() + after.size()) + 1 < viewRows)
        before = store->before(&anchor.at, viewRows - 1 - int(after.size()));

    fillWindow(before, anchor, after);
    if (known != nullptr) {
        current = *known;
    } else if (!loadCurrent()) {
        if (attempts > 0) {
            showNear(anchor.at, row, attempts - 1);
        } else {
            // Within one snapshot the name index lists contacts the table
            // does not hold: the file is damaged, and retrying cannot help.
            showEmpty();
            throw EngineError(UserText::tr("Cannot read \"%1\": the file is damaged (its name index does not match its contacts)")
                                  .arg(tableName), EngineFault::Damaged);
        }
    }
}

void ContactTable::Impl::fillWindow(const std::vector<ListedContact>& before, const ListedContact& anchor,
                                    const std::vector<ListedContact>& after)
{
    window.clear();
    for (auto it = before.rbegin(); it != before.rend(); ++it)
        window.push_back(windowRow(*it));
    window.push_back(windowRow(anchor));
    for (const ListedContact& contact : after)
        window.push_back(windowRow(contact));
    currentRow = int(before.size());
}

bool ContactTable::Impl::showFromTail(const ListedContact& added, int row, const ContactValues& known)
{
    // The same choice of records as showAt(), from the tail.
    row = std::clamp(row, 0, viewRows - 1);
    std::optional<std::vector<ListedContact>> before = tail->before(added.at, row);
    if (!before)
        return false;
    const std::vector<ListedContact> after = tail->after(added.at, viewRows - 1 - int(before->size()));
    if (int(before->size()) == row && int(before->size() + after.size()) + 1 < viewRows) {
        before = tail->before(added.at, viewRows - 1 - int(after.size()));
        if (!before)
            return false;
    }
    fillWindow(*before, added, after);
    current = known;
    return true;
}

void ContactTable::Impl::showNear(const OrderPosition& gone, int row, int attempts)
{
    std::vector<ListedContact> next = store->after(&gone, 1);
    if (next.empty())
        next = store->before(&gone, 1);
    if (next.empty())
        showEmpty();
    else
        showAt(next.front(), row, attempts);
}

bool ContactTable::Impl::scrollWindow(bool forward, int count)
{
    if (count > viewRows || int(window.size()) != viewRows || window.front().isNew || window.back().isNew)
        return false;
    const OrderPosition edge = forward ? window.back().at : window.front().at;
    const std::vector<ListedContact> next = forward ? store->after(&edge, count) : store->before(&edge, count);
    if (int(next.size()) < count)
        return false;  // the end of the table: the window is placed anew
    if (forward) {
        window.erase(window.begin(), window.begin() + count);
        for (const ListedContact& contact : next)
            window.push_back(windowRow(contact));
    } else {
        window.erase(window.end() - count, window.end());
        for (const ListedContact& contact : next)
            window.insert(window.begin(), windowRow(contact));
    }
    if (!loadCurrent())
        showNear(currentPosition(), currentRow);
    return true;
}

void ContactTable::Impl::closeGap(int row)
{
    const OrderPosition gone = window[row].at;
    const bool full = viewRows > 1 && int(window.size()) == viewRows
        && std::none_of(window.begin(), window.end(), [](const WindowRow& r) { return r.isNew; });
    if (!full) {
        showNear(gone, row);
        return;
    }
    window.erase(window.begin() + row);
    const bool nextShown = row < int(window.size());
    if (const std::vector<ListedContact> below = store->after(&window.back().at, 1); !below.empty()) {
        window.push_back(windowRow(below.front()));
        currentRow = row;
    } else if (const std::vector<ListedContact> above = store->before(&window.front().at, 1); !above.empty()) {
        // The end of the table: the window stays full from above, and the
        // next contact (or, after the last, the previous one) moves a row down.
        window.insert(window.begin(), windowRow(above.front()));
        currentRow = nextShown ? row + 1 : row;
    } else {
        showNear(gone, row);
        return;
    }
    if (!loadCurrent())
        showNear(gone, row);
}

bool ContactTable::Impl::moveBy(int rows)
{
    const int target = currentRow + rows;
    if (target >= 0 && target < int(window.size())) {
        currentRow = target;
        if (!loadCurrent())
            showNear(currentPosition(), target);  // the next one after the gone contact takes its row
    } else if (rows == 1 || rows == -1) {
        // At the window's edge: scroll it by one record, read whole in the
        // same step.
        const std::optional<StoredContact> next = store->nextTo(currentPosition(), rows > 0);
        if (!next)
            return false;  // already at that end
        if (rows > 0) {
            if (int(window.size()) >= viewRows)
                window.erase(window.begin());
            window.push_back(windowRow(*next));
            currentRow = int(window.size()) - 1;
        } else {
            if (int(window.size()) >= viewRows)
                window.pop_back();
            window.insert(window.begin(), windowRow(*next));
            currentRow = 0;
        }
        current = next->values;
    } else {
        // A page: as many records on, the current row kept where it was.
        const int count = rows > 0 ? rows : -rows;
        if (!scrollWindow(rows > 0, count)) {
            const OrderPosition from = currentPosition();
            const std::vector<ListedContact> passed = rows > 0 ? store->after(&from, count) : store->before(&from, count);
            if (passed.empty())
                return false;
            showAt(passed.back(), currentRow);
        }
    }
    return true;
}

void ContactTable::Impl::showFirst()
{
    const std::vector<ListedContact> first = store->after(nullptr, 1);
    if (first.empty())
        showEmpty();
    else
        showAt(first.front(), 0);
}

void ContactTable::Impl::showLast()
{
    const std::vector<ListedContact> last = store->before(nullptr, 1);
    if (last.empty())
        showEmpty();
    else
        showAt(last.front(), viewRows - 1);
}

bool ContactTable::Impl::tailHolds()
{
    // Deletions may have left it too short for a view; then it is read
    // again. One statement, no snapshot of its own.
    return tail && tail->viewRows == viewRows && (!tail->full || int(tail->rows.size()) >= viewRows - 1)
        && tail->dataVersion == store->dataVersion();
}

bool ContactTable::Impl::showCachedNewAtEnd()
{
    if (!tailHolds())
        return false;
    showNewAtEnd(tail->rows);
    return true;
}

void ContactTable::Impl::showNewAtEnd()
{
    const qint64 version = store->dataVersion();
    tail.reset();
    const int wanted = 2 * std::max(1, viewRows - 1);
    std::vector<ListedContact> last = store->before(nullptr, wanted);
    if (!keysPending)
        tail = TailCache{last, version, viewRows, int(last.size()) == wanted};
    showNewAtEnd(last);
}

void ContactTable::Impl::showNewAtEnd(const std::vector<ListedContact>& last)
{
    window.clear();
    const auto shown = std::min<std::ptrdiff_t>(std::ptrdiff_t(last.size()), viewRows - 1);
    for (auto it = last.begin() + shown; it != last.begin();)
        window.push_back(windowRow(*--it));
    window.push_back(WindowRow{OrderPosition{}, ViewRow{}, true});
    currentRow = int(window.size()) - 1;
    clearValues();
}

void ContactTable::Impl::forgetTailUnlessBefore(const OrderPosition& at)
{
    if (tail && !tail->precedesAll(at))
        tail.reset();
}

void ContactTable::Impl::showEmpty()
{
    window.clear();
    currentRow = -1;
    clearValues();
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
    // Required check in field order; only Nome can fail it.
    for (const auto& field : fields) {
        if (field->required() && !field->readOnly() && current[field->index()].isEmpty()) {
            notify(DataEvent::FocusControl, field.get());
            throw DatabaseError(UserText::tr("Field '%1' must have a value").arg(field->name()));
        }
    }
    const int row = currentRow;
    const bool inserting = state == RecordState::Inserting;
    const QString nome = current[kNomeIndex];
    OrderPosition written{false, schema::foldedKey(nome).toUtf8(), 0};
    if (inserting) {
        insertPending(written, row);
        return;
    }
    const qint64 id = written.id = lockedId;
    const WindowRow& stored = window[currentRow];
    const bool renamed = stored.view.id != id || stored.view.nome != nome;
    const bool keepsPlace = !renamed;  // stays where it is in the order
    if (renamed) {
        forgetTailUnlessBefore(stored.at);
        forgetTailUnlessBefore(written);
    }
    const UpdateResult result = store->update(id, editedFrom, current);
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
        current = storedForm(current);
        changed();
        return;
    }
    // Read back: the boxes show what was stored. The window needs refilling
    // only when the record may have moved in the order (or another client
    // changed the phone book meanwhile); its new place is known from what
    // was written.
    {
        const FreshSnapshot snapshot(*this);
        const bool stale = viewStale;
        viewStale = false;
        if (!keepsPlace || stale || !loadCurrent())
            showAt(ListedContact{written, nome}, row);
    }
    changed();
}

void ContactTable::Impl::insertPending(OrderPosition& written, int row)
{
    // The view about the new record is read inside the write, which it
    // sees; the record itself is not read again: it holds what was just
    // written, as SQLite stores it. Should the write fail after all, the
    // view and the pending values are as they were.
    std::vector<WindowRow> shownBefore;
    shownBefore.swap(window);
    const ContactValues pending = current;
    const int rowBefore = currentRow;
    try {
        // Made once per new record: a retry after a write whose outcome was
        // unknown stores it once.
        if (insertToken.isEmpty())
            insertToken = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        store->insert(current, written.key, insertToken, [&](qint64 id) {
            written.id = id;
            keysPending = store->keysPending();
            ContactValues stored = storedForm(pending);
            stored[0] = QString::number(id);
            const ListedContact added{written, stored[kNomeIndex]};
            // Inside the write nobody else commits: a tail that holds now
            // holds with the new record added.
            if (tail && !tail->precedesAll(added.at)) {
                if (!keysPending && !viewStale && tailHolds()) {
                    tail->add(added);
                    if (showFromTail(added, row, stored))
                        return;
                } else {
                    tail.reset();
                }
            }
            showAt(added, row, 3, &stored);
        });
    } catch (...) {
        tail.reset();  // it may hold the record that was not written
        window.swap(shownBefore);
        current = pending;
        currentRow = rowBefore;
        throw;
    }
    insertToken.clear();
    viewStale = false;
    state = RecordState::Browsing;
    modified = false;
    if (keysPending) {
        // Rows another program left to re-key: repaired first, then the
        // view read again.
        const FreshSnapshot snapshot(*this);
        const ContactValues stored = current;
        showAt(ListedContact{written, stored[kNomeIndex]}, row, 3, &stored);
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
        const FreshSnapshot snapshot(*this);
        showLast();
        break;
    }
    case RecordState::Editing: {
        const OrderPosition at = currentPosition();
        const int row = currentRow;
        releaseLock();
        state = RecordState::Browsing;
        modified = false;
        const FreshSnapshot snapshot(*this);
        if (viewStale)
            showAt(ListedContact{at, window[row].view.nome}, row);
        else if (!loadCurrent())
            showNear(at, row);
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
    showEmpty();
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
    d->repairProgress = std::move(progress);
}

void ContactTable::setTableName(const QString& name)
{
    d->tableName = name;
}

QString ContactTable::tableName() const
{
    return d->tableName;
}

void ContactTable::open()
{
    if (d->state != RecordState::Closed)
        return;
    try {
        d->store = openPhoneBook(d->tableName, d->tableName, BookUse::Edit, objectName());
        d->store->setChangeListener([impl = d.get()] { impl->showChangesFromElsewhere(); });
        d->store->setWaitListener(d->serverWait);
        d->readOnly = d->store->isReadOnly();
        d->state = RecordState::Browsing;
        {
            const Impl::FreshSnapshot snapshot(*d);
            d->showFirst();
            d->viewVersion = d->store->dataVersion();
        }
        // A repair of keys that could not write leaves it read-only.
        d->readOnly = d->store->isReadOnly();
        d->store->openedSoundly();
    } catch (...) {
        d->closeQuietly();
        throw;
    }
    d->forgetEdges();
    d->notify(DataEvent::ActiveChanged);
    d->changed();
}

void ContactTable::close() noexcept
{
    if (d->state == RecordState::Closed)
        return;
    d->closeQuietly();
    try {
        d->forgetEdges();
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
    if (!d->showCachedNewAtEnd()) {
        const Impl::FreshSnapshot snapshot(*d);
        d->showNewAtEnd();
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
    if (d->currentRow < 0) {
        d->showNewAtEnd();
        d->state = RecordState::Inserting;
        d->modified = false;
        d->changed();
        return;
    }
    const OrderPosition at = d->currentPosition();
    if (!d->store->tryLock(at.id))
        raiseRecordLocked();
    d->lockedId = at.id;
    // Read again under the lock: another program may have changed it.
    bool present = false;
    try {
        present = d->loadCurrent();
    } catch (...) {
        d->releaseLock();
        throw;
    }
    if (present)
        d->editedFrom = d->current;
    if (!present) {
        const int row = d->currentRow;
        d->releaseLock();
        d->showNear(at, row);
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
    if (d->currentRow < 0)
        d->tableError(UserText::tr("Cannot perform this operation on an empty dataset"));
    d->requireWritable();
    const OrderPosition at = d->currentPosition();
    const int row = d->currentRow;
    // Another program editing this contact holds its lock: do not delete under it.
    const bool lockedHere = d->lockedId == at.id;
    if (!lockedHere && !d->store->tryLock(at.id))
        raiseRecordLocked();
    // The tail loses it: what stays is still the table's end.
    if (d->tail && !d->tail->precedesAll(at) && !d->tail->remove(at))
        d->tail.reset();
    try {
        d->store->remove(at.id);  // a row already gone counts as removed
    } catch (...) {
        d->tail.reset();  // it no longer holds a record that was not removed
        if (!lockedHere)
            d->store->unlock(at.id);
        throw;
    }
    if (!lockedHere)
        d->store->unlock(at.id);
    d->releaseLock();
    d->state = RecordState::Browsing;
    d->modified = false;
    {
        const Impl::FreshSnapshot snapshot(*d);
        d->closeGap(row);
    }
    d->changed();
}

bool ContactTable::HasNoRecords() const
{
    return d->currentRow < 0;
}

bool ContactTable::FindNamePrefix(const QString& fieldName, const QString& text)
{
    d->requireOpen();
    const Field& field = fieldByName(fieldName);
    if (field.index() != kNomeIndex)
        d->tableError(UserText::tr("Field '%1' cannot be searched").arg(field.name()));
    SettlePending();
    // Only the name index exists, so the text is cut to the name's size.
    const QByteArray key = schema::foldedKey(cutToCodePoints(text, kSearchLength)).toUtf8();
    if (key.isEmpty())
        return false;
    {
        const Impl::FreshSnapshot snapshot(*d);
        const std::optional<ListedContact> found = d->store->firstWithKeyPrefix(key);
        if (!found)
            return false;
        d->showAt(*found, (d->viewRows - 1) / 2);
    }
    d->changed();
    return true;
}

void ContactTable::MoveTo(int viewRow)
{
    d->requireOpen();
    if (viewRow < 0 || viewRow >= int(d->window.size()))
        return;
    const WindowRow target = d->window[viewRow];
    SettlePending();
    if (target.isNew)
        return;  // the pending record itself: settling it kept it current
    const auto inWindow = std::find_if(d->window.begin(), d->window.end(),
        [&](const WindowRow& row) { return !row.isNew && row.at.id == target.at.id; });
    {
        const Impl::FreshSnapshot snapshot(*d);
        if (inWindow != d->window.end()) {
            d->currentRow = int(inWindow - d->window.begin());
            if (!d->loadCurrent())
                d->showNear(target.at, d->currentRow);
        } else if (const std::optional<StoredContact> stored = d->store->byId(target.at.id)) {
            d->showAt(ListedContact{stored->at, stored->values[kNomeIndex]}, viewRow);
        } else {
            d->showNear(target.at, viewRow);
        }
        d->placeAnewIfChangedElsewhere();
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
    if (rows == 0 || d->currentRow < 0)
        return;
    bool moved = false;
    {
        const Impl::FreshSnapshot snapshot(*d);
        // The move goes by the rows the user saw; then the view shows what
        // the phone book holds now around where it landed.
        moved = d->moveBy(rows);
        moved = d->placeAnewIfChangedElsewhere() || moved;
    }
    if (moved)
        d->changed();
}

void ContactTable::MoveFirst()
{
    d->requireOpen();
    SettlePending();
    {
        const Impl::FreshSnapshot snapshot(*d);
        d->showFirst();
    }
    d->changed();
}

void ContactTable::MoveLast()
{
    d->requireOpen();
    SettlePending();
    {
        const Impl::FreshSnapshot snapshot(*d);
        d->showLast();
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
    if (rows == d->viewRows)
        return;
    d->viewRows = rows;
    // Closed; or asked while its progress is shown, in the middle of a
    // repair of keys, or while an operation waits for the server: the
    // operation under way fills the view.
    if (d->state == RecordState::Closed || d->repairing || d->store->isWaiting())
        return;
    // Refill about the current record, never touching a pending one's values.
    {
        const auto snapshot = d->store->snapshot();
        switch (d->state) {
        case RecordState::Closed:
            return;
        case RecordState::Inserting: {
            const ContactValues pending = d->current;
            d->showNewAtEnd();
            d->current = pending;
            break;
        }
        case RecordState::Editing: {
            const ContactValues pending = d->current;
            const WindowRow row = d->window[d->currentRow];
            d->showAt(ListedContact{row.at, row.view.nome}, std::min(d->currentRow, rows - 1));
            d->current = pending;
            break;
        }
        case RecordState::Browsing:
            if (d->currentRow < 0) {
                d->showFirst();
            } else {
                const WindowRow row = d->window[d->currentRow];
                d->showAt(ListedContact{row.at, row.view.nome}, std::min(d->currentRow, rows - 1));
            }
            break;
        }
    }
    d->forgetEdges();
    d->notify(DataEvent::ViewChanged);
}

int ContactTable::viewRows() const
{
    return d->viewRows;
}

int ContactTable::rowCount() const
{
    return int(d->window.size());
}

int ContactTable::currentRow() const
{
    return d->currentRow;
}

const ViewRow& ContactTable::row(int index) const
{
    static const ViewRow none;
    if (index < 0 || index >= int(d->window.size()))
        return none;
    if (index == d->currentRow && d->isPending()) {
        d->pendingView.id = d->window[index].view.id;
        d->pendingView.nome = d->current[kNomeIndex];
        return d->pendingView;
    }
    return d->window[index].view;
}

bool ContactTable::atFirst() const
{
    if (d->currentRow < 0)
        return true;
    if (d->repairing)
        return d->currentRow == 0;
    if (const Impl::EdgeAnswer* held = d->heldAnswer(d->firstAnswer))
        return held->value;
    try {
        if (d->window[d->currentRow].isNew)
            return d->remember(d->firstAnswer, d->store->isEmpty());
        const OrderPosition at = d->currentPosition();
        return d->remember(d->firstAnswer, d->store->before(&at, 1).empty());
    } catch (const Error&) {
        return d->currentRow == 0;  // the list's scroll bar only; the next real operation reports
    }
}

bool ContactTable::atLast() const
{
    if (d->currentRow < 0 || d->window[d->currentRow].isNew)
        return true;
    if (d->repairing)
        return d->currentRow == int(d->window.size()) - 1;
    if (const Impl::EdgeAnswer* held = d->heldAnswer(d->lastAnswer))
        return held->value;
    try {
        const OrderPosition at = d->currentPosition();
        return d->remember(d->lastAnswer, d->store->after(&at, 1).empty());
    } catch (const Error&) {
        return d->currentRow == int(d->window.size()) - 1;
    }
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
