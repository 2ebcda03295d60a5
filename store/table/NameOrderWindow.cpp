/*
 * Keeps a window of rows in name order about one current record, reading from the engine no more
 * than a move needs. A move steps inside the rows held, scrolls them at an edge, or places the
 * window anew with showAt(), which turns to showNear() when the record is gone. The tail cache
 * answers for the end of the table while the engine's data version stays the same, so that
 * appending can skip those reads. The answers about the ends of the order are held separately,
 * until forgetEdges() or a change of current record. attach() must come before whatever reads.
 */
#include "NameOrderWindow.h"

#include "engine/Error.h"
#include "engine/UserText.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace ardelo {

namespace {

WindowRow windowRow(const ListedContact& contact)
{
    return WindowRow{contact.at, ViewRow{contact.at.id, contact.nome}, false};
}

WindowRow windowRow(const StoredContact& contact)
{
    return WindowRow{contact.at, ViewRow{contact.at.id, contact.values.name()}, false};
}

} // namespace

NameOrderWindow::NameOrderWindow(const QString& bookName)
    : m_bookName(bookName)
{
}

void NameOrderWindow::attach(ContactEngine& engine)
{
    // Not owned: the engine must live until detach().
    m_engine = &engine;
}

void NameOrderWindow::detach() noexcept
{
    m_engine = nullptr;
    m_tail.reset();
    m_keysPending = false;
    m_viewVersion = 0;
    forgetEdges();
    showEmpty();
}

// The snapshot lives as long as this object, so it has to stay in scope over the reads that must
// agree with each other.
NameOrderWindow::FreshSnapshot::FreshSnapshot(NameOrderWindow& window)
{
    // Whoever shows a repair's progress may let events through meanwhile;
    // the table answers them without reading the phone book.
    const QScopedValueRollback<bool> busy(window.m_repairing, true);
    ContactEngine::FreshSnapshot fresh = window.m_engine->freshSnapshot(window.m_repairProgress);
    m_snapshot = std::move(fresh.snapshot);
    window.m_keysPending = fresh.keysStale;
    // A new key can move a record to another place in the order, so the cached rows may no longer
    // be the last ones.
    if (fresh.keysWereStale)
        window.m_tail.reset();
}

// --- the ends of the order ------------------------------------------------------

const NameOrderWindow::EdgeAnswer* NameOrderWindow::heldAnswer(const EdgeAnswer& answer) const
{
    // Needs a current record. The key is compared as well as the id, because a renamed record
    // keeps its id but may now stand elsewhere in the order.
    const WindowRow& row = current();
    const bool holds = answer.known && answer.isNew == row.isNew && answer.id == row.at.id && answer.key == row.at.key;
    return holds ? &answer : nullptr;
}

bool NameOrderWindow::remember(EdgeAnswer& answer, bool value) const
{
    const WindowRow& row = current();
    answer = EdgeAnswer{true, row.at.id, row.at.key, row.isNew, value};
    return value;
}

void NameOrderWindow::forgetEdges() const
{
    m_firstAnswer.known = false;
    m_lastAnswer.known = false;
}

bool NameOrderWindow::atFirst() const
{
    if (m_currentRow < 0)
        return true;
    // The engine is not read during a repair. The top row stands in for the first record, and this
    // answer is not remembered.
    if (m_repairing)
        return m_currentRow == 0;
    if (const EdgeAnswer* held = heldAnswer(m_firstAnswer))
        return held->value;
    try {
        // A new record has no place in the order yet, so it counts as first only when the table is
        // empty.
        if (current().isNew)
            return remember(m_firstAnswer, m_engine->isEmpty());
        const OrderPosition at = currentPosition();
        return remember(m_firstAnswer, m_engine->before(&at, 1).empty());
    } catch (const Error&) {
        return m_currentRow == 0;  // the list's scroll bar only; the next real operation reports
    }
}

bool NameOrderWindow::atLast() const
{
    if (m_currentRow < 0 || current().isNew)
        return true;
    if (m_repairing)
        return m_currentRow == rowCount() - 1;
    if (const EdgeAnswer* held = heldAnswer(m_lastAnswer))
        return held->value;
    try {
        const OrderPosition at = currentPosition();
        return remember(m_lastAnswer, m_engine->after(&at, 1).empty());
    } catch (const Error&) {
        // As in atFirst(), this fallback is not remembered, so the next call asks the engine
        // again.
        return m_currentRow == rowCount() - 1;
    }
}

// --- changes of other clients ---------------------------------------------------

bool NameOrderWindow::placeAnewIfChangedElsewhere()
{
    // An engine that announces changes has its view read again by its
    // listener; for a file, another program's commit shows at the next move.
    if (m_engine->announcesChanges() || m_currentRow < 0 || current().isNew)
        return false;
    const qint64 version = m_engine->dataVersion();
    if (version == m_viewVersion)
        return false;
    m_viewVersion = version;
    showAt(currentListed(), m_currentRow);
    return true;
}

void NameOrderWindow::noteDataVersion()
{
    m_viewVersion = m_engine->dataVersion();
}

// --- the cache of the last records ------------------------------------------------

bool NameOrderWindow::TailCache::precedesAll(const OrderPosition& at) const
{
    // The rows run from the table's end backwards, so back() is the earliest one cached. When the
    // cache is not full it holds the whole table, and nothing can lie before it.
    return full && !rows.empty() && precedes(at, rows.back().at);
}

std::optional<std::vector<ListedContact>> NameOrderWindow::TailCache::before(const OrderPosition& at, int count) const
{
    // The order is descending, so all rows from this one on precede `at`, nearest first. In a full
    // cache of F E D C, asking for three before E finds just D and C and gives nothing, since the
    // third would lie outside; if the cache is not full, those two are the complete answer.
    const auto first = std::find_if(rows.begin(), rows.end(),
                                    [&](const ListedContact& row) { return precedes(row.at, at); });
    const auto available = std::distance(first, rows.end());
    if (available < count && full)
        return std::nullopt;
    return std::vector<ListedContact>(first, first + std::min<std::ptrdiff_t>(available, count));
}

std::vector<ListedContact> NameOrderWindow::TailCache::after(const OrderPosition& at, int count) const
{
    std::vector<ListedContact> found;
    // Walked from the earliest cached row towards the end, so the result comes nearest first, as
    // the engine's after() gives it.
    for (auto it = rows.rbegin(); it != rows.rend() && int(found.size()) < count; ++it)
        if (precedes(at, it->at))
            found.push_back(*it);
    return found;
}

void NameOrderWindow::TailCache::add(const ListedContact& added)
{
    const auto place = std::find_if(rows.begin(), rows.end(),
                                    [&](const ListedContact& row) { return precedes(row.at, added.at); });
    rows.insert(place, added);
    // Two views' worth is all it is read for; what it gains beyond them by
    // appending goes again from its start.
    const std::size_t most = std::size_t(2 * std::max(1, viewRows - 1));
    // With 10 view rows the limit is 18. A 19th row pushes out the earliest, and from then on the
    // table holds a record before the cached ones, so the cache becomes full.
    if (rows.size() > most) {
        rows.resize(most);
        full = true;
    }
}

bool NameOrderWindow::TailCache::remove(const OrderPosition& at)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const ListedContact& row) {
        return row.at.id == at.id;
    });
    if (found == rows.end())
        return false;
    rows.erase(found);
    return true;
}

// The engine is asked for its version last, after the cheap tests have passed. With 10 view rows a
// full cache serves until fewer than 9 rows remain; one that is not full may be shorter, as it
// holds the whole table.
bool NameOrderWindow::tailHolds()
{
    // Deletions may have left it too short for a view; then it is read
    // again. One statement, no snapshot of its own.
    return m_tail && m_tail->viewRows == m_viewRows && (!m_tail->full || int(m_tail->rows.size()) >= m_viewRows - 1)
        && m_tail->dataVersion == m_engine->dataVersion();
}

void NameOrderWindow::forgetTailUnlessBefore(const OrderPosition& at)
{
    if (m_tail && !m_tail->precedesAll(at))
        m_tail.reset();
}

void NameOrderWindow::forgetRemoved(const OrderPosition& at)
{
    // The order of the tests matters: a record before the tail leaves it valid, and one within it
    // is taken out. A record that should be there but is not shows that the tail does not match
    // the table, so it is dropped.
    if (m_tail && !m_tail->precedesAll(at) && !m_tail->remove(at))
        m_tail.reset();
}

// --- placing the window -----------------------------------------------------------

void NameOrderWindow::clearValues()
{
    for (QString& value : m_values)
        value.clear();
}

// Needs a stored current record, as a new row has just a blank position. The row's position and
// name are refreshed with the values so that they agree; on false nothing has changed.
bool NameOrderWindow::loadCurrent()
{
    const std::optional<StoredContact> stored = m_engine->at(current().at);
    if (!stored)
        return false;
    m_values = stored->values;
    WindowRow& row = m_rows[std::size_t(m_currentRow)];
    row.at = stored->at;
    row.view.nome = stored->values.name();
    return true;
}

void NameOrderWindow::showAt(const ListedContact& anchor, int row, int attempts, const ContactValues* known)
{
    row = std::clamp(row, 0, m_viewRows - 1);
    // With 10 view rows and row 6, six records before and three after fill the window. If just one
    // follows, eight are read before and the anchor lands on row 8. If just two precede, seven are
    // read after and it lands on row 2.
    std::vector<ListedContact> before = m_engine->before(&anchor.at, row);
    const std::vector<ListedContact> after = m_engine->after(&anchor.at, m_viewRows - 1 - int(before.size()));
    // Records after it ran out: more before, so that the window stays full.
    if (int(before.size()) == row && int(before.size() + after.size()) + 1 < m_viewRows)
        before = m_engine->before(&anchor.at, m_viewRows - 1 - int(after.size()));

    fillWindow(before, anchor, after);
    if (known != nullptr) {
        m_values = *known;
    } else if (!loadCurrent()) {
        // showAt() and showNear() call each other, and this count ends the recursion: starting
        // from 3, the window is filled at most four times before the error is raised.
        if (attempts > 0) {
            showNear(anchor.at, row, attempts - 1);
        } else {
            // Within one snapshot the name index lists contacts the table
            // does not hold: the file is damaged, and retrying cannot help.
            showEmpty();
            throw EngineError(UserText::tr("Cannot read \"%1\": the file is damaged (its name index does not match its contacts)")
                                  .arg(m_bookName), EngineFault::Damaged);
        }
    }
}

void NameOrderWindow::fillWindow(const std::vector<ListedContact>& before, const ListedContact& anchor,
                                 const std::vector<ListedContact>& after)
{
    m_rows.clear();
    for (auto it = before.rbegin(); it != before.rend(); ++it)
        m_rows.push_back(windowRow(*it));
    m_rows.push_back(windowRow(anchor));
    for (const ListedContact& contact : after)
        m_rows.push_back(windowRow(contact));
    // Taken from the records found, not from the row asked for, since fewer may lie before the
    // anchor.
    m_currentRow = int(before.size());
}

bool NameOrderWindow::showFromTail(const ListedContact& added, int row, const ContactValues& known)
{
    // The same choice of records as showAt(), from the tail.
    row = std::clamp(row, 0, m_viewRows - 1);
    std::optional<std::vector<ListedContact>> before = m_tail->before(added.at, row);
    // Both lookups are done before fillWindow(), so a miss leaves the window untouched and the
    // caller can read from the engine instead.
    if (!before)
        return false;
    const std::vector<ListedContact> after = m_tail->after(added.at, m_viewRows - 1 - int(before->size()));
    if (int(before->size()) == row && int(before->size() + after.size()) + 1 < m_viewRows) {
        before = m_tail->before(added.at, m_viewRows - 1 - int(after.size()));
        if (!before)
            return false;
    }
    fillWindow(*before, added, after);
    m_values = known;
    return true;
}

void NameOrderWindow::showNear(const OrderPosition& gone, int row, int attempts)
{
    // The record itself need not exist any more: its old position is enough to find the
    // neighbours.
    std::vector<ListedContact> next = m_engine->after(&gone, 1);
    if (next.empty())
        next = m_engine->before(&gone, 1);
    if (next.empty())
        showEmpty();
    else
        showAt(next.front(), row, attempts);
}

void NameOrderWindow::showRecord(const WindowRow& target, int viewRow)
{
    const auto inWindow = std::find_if(m_rows.begin(), m_rows.end(),
        [&](const WindowRow& row) { return !row.isNew && row.at.id == target.at.id; });
    if (inWindow != m_rows.end()) {
        m_currentRow = int(inWindow - m_rows.begin());
        if (!loadCurrent())
            showNear(target.at, m_currentRow);
    } else if (const std::optional<StoredContact> stored = m_engine->byId(target.at.id)) {
        // Found by id, because a rename may have moved the record; the window goes to where it
        // stands now.
        showAt(ListedContact{stored->at, stored->values.name()}, viewRow);
    } else {
        showNear(target.at, viewRow);
    }
    placeAnewIfChangedElsewhere();
}

bool NameOrderWindow::showFirstWithKeyPrefix(const QByteArray& keyPrefix)
{
    const std::optional<ListedContact> found = m_engine->firstWithKeyPrefix(keyPrefix);
    if (!found)
        return false;
    showAt(*found, (m_viewRows - 1) / 2);
    return true;
}

bool NameOrderWindow::scrollWindow(bool forward, int count)
{
    if (count > m_viewRows || rowCount() != m_viewRows || m_rows.front().isNew || m_rows.back().isNew)
        return false;
    // A copy, because the row it comes from may be erased below.
    const OrderPosition edge = forward ? m_rows.back().at : m_rows.front().at;
    const std::vector<ListedContact> next = forward ? m_engine->after(&edge, count) : m_engine->before(&edge, count);
    if (int(next.size()) < count)
        return false;  // the end of the table: the window is placed anew
    // The current row number stays, so another record becomes current: with 10 rows, a count of 9
    // and row 3, it is the one nine places further on.
    if (forward) {
        m_rows.erase(m_rows.begin(), m_rows.begin() + count);
        for (const ListedContact& contact : next)
            m_rows.push_back(windowRow(contact));
    } else {
        m_rows.erase(m_rows.end() - count, m_rows.end());
        // `next` is nearest first, so inserting each at the front leaves the farthest record on
        // top.
        for (const ListedContact& contact : next)
            m_rows.insert(m_rows.begin(), windowRow(contact));
    }
    if (!loadCurrent())
        showNear(currentPosition(), m_currentRow);
    return true;
}

void NameOrderWindow::closeGap(int row)
{
    const OrderPosition gone = m_rows[std::size_t(row)].at;
    // With a single view row, erasing it would leave no row whose position the reads below could
    // start from. Such a window, a short one, or one with a new record is placed anew instead.
    const bool full = m_viewRows > 1 && rowCount() == m_viewRows
        && std::none_of(m_rows.begin(), m_rows.end(), [](const WindowRow& r) { return r.isNew; });
    if (!full) {
        showNear(gone, row);
        return;
    }
    m_rows.erase(m_rows.begin() + row);
    const bool nextShown = row < rowCount();
    if (const std::vector<ListedContact> below = m_engine->after(&m_rows.back().at, 1); !below.empty()) {
        m_rows.push_back(windowRow(below.front()));
        m_currentRow = row;
    } else if (const std::vector<ListedContact> above = m_engine->before(&m_rows.front().at, 1); !above.empty()) {
        // The end of the table: the window stays full from above, and the
        // next contact (or, after the last, the previous one) moves a row down.
        m_rows.insert(m_rows.begin(), windowRow(above.front()));
        // Of 10 rows with nothing below, deleting row 4 puts the next contact on 4, and the row
        // added on top moves it to 5. Deleting row 9 leaves the previous contact on 8, which moves
        // to 9.
        m_currentRow = nextShown ? row + 1 : row;
    } else {
        showNear(gone, row);
        return;
    }
    if (!loadCurrent())
        showNear(gone, row);
}

// Needs a current record, since reads beyond the window start from its position. A target among
// the rows held costs one record read; beyond them, a single step and a page are handled
// differently.
bool NameOrderWindow::moveBy(int rows)
{
    const int target = m_currentRow + rows;
    if (target >= 0 && target < rowCount()) {
        m_currentRow = target;
        if (!loadCurrent())
            showNear(currentPosition(), target);  // the next one after the gone contact takes its row
    } else if (rows == 1 || rows == -1) {
        // At the window's edge: scroll it by one record, read whole in the
        // same step.
        const std::optional<StoredContact> next = m_engine->nextTo(currentPosition(), rows > 0);
        if (!next)
            return false;  // already at that end
        if (rows > 0) {
            // A window that is not full grows by a row instead of losing one at the other end.
            if (rowCount() >= m_viewRows)
                m_rows.erase(m_rows.begin());
            m_rows.push_back(windowRow(*next));
            m_currentRow = rowCount() - 1;
        } else {
            if (rowCount() >= m_viewRows)
                m_rows.pop_back();
            m_rows.insert(m_rows.begin(), windowRow(*next));
            m_currentRow = 0;
        }
        m_values = next->values;
    } else {
        // A page: as many records on, the current row kept where it was.
        const int count = rows > 0 ? rows : -rows;
        if (!scrollWindow(rows > 0, count)) {
            const OrderPosition from = currentPosition();
            // Reached when the window cannot simply scroll. The farthest record found becomes
            // current, so a page that runs past the end stops on the last record, or on the first
            // when going up.
            const std::vector<ListedContact> passed = rows > 0 ? m_engine->after(&from, count) : m_engine->before(&from, count);
            if (passed.empty())
                return false;
            showAt(passed.back(), m_currentRow);
        }
    }
    return true;
}

void NameOrderWindow::showFirst()
{
    // A null position means the start of the order for after() and its end for before().
    const std::vector<ListedContact> first = m_engine->after(nullptr, 1);
    if (first.empty())
        showEmpty();
    else
        showAt(first.front(), 0);
}

void NameOrderWindow::showLast()
{
    const std::vector<ListedContact> last = m_engine->before(nullptr, 1);
    if (last.empty())
        showEmpty();
    else
        showAt(last.front(), m_viewRows - 1);
}

bool NameOrderWindow::showCachedNewAtEnd()
{
    if (!tailHolds())
        return false;
    showNewAtEnd(m_tail->rows);
    return true;
}

void NameOrderWindow::showNewAtEnd()
{
    // Read before the rows: if another client commits in between, the tail carries the older
    // version and is later rejected, where the other order would let outdated rows pass as
    // current.
    const qint64 version = m_engine->dataVersion();
    m_tail.reset();
    const int wanted = 2 * std::max(1, m_viewRows - 1);
    std::vector<ListedContact> last = m_engine->before(nullptr, wanted);
    // Rows still waiting for keys may not be in their final place, so the list is shown but not
    // cached. A table of exactly `wanted` records also counts as full, which costs at most a
    // needless read.
    if (!m_keysPending)
        m_tail = TailCache{last, version, m_viewRows, int(last.size()) == wanted};
    showNewAtEnd(last);
}

void NameOrderWindow::showNewAtEnd(const std::vector<ListedContact>& last)
{
    m_rows.clear();
    // One row is left for the new record, so a view of one row shows nothing else. The loop below
    // runs back to begin(), which puts the table's last record directly above the blank one.
    const auto shown = std::min<std::ptrdiff_t>(std::ptrdiff_t(last.size()), m_viewRows - 1);
    for (auto it = last.begin() + shown; it != last.begin();)
        m_rows.push_back(windowRow(*--it));
    m_rows.push_back(WindowRow{OrderPosition{}, ViewRow{}, true});
    m_currentRow = rowCount() - 1;
    clearValues();
}

void NameOrderWindow::showEmpty()
{
    m_rows.clear();
    m_currentRow = -1;
    clearValues();
}

// --- the table's own writes -----------------------------------------------------

void NameOrderWindow::showInserted(const ListedContact& added, int row, const ContactValues& values, bool viewStale)
{
    m_keysPending = m_engine->keysPending();
    // Inside the write nobody else commits: a tail that holds now holds
    // with the new record added.
    if (m_tail && !m_tail->precedesAll(added.at)) {
        // When the new record lies before the whole tail, this block is skipped and the tail kept,
        // as the table's end has not changed.
        if (!m_keysPending && !viewStale && tailHolds()) {
            m_tail->add(added);
            // A miss here still keeps the tail, with the new record in it; just the window is then
            // read from the engine.
            if (showFromTail(added, row, values))
                return;
        } else {
            m_tail.reset();
        }
    }
    // With the values given, the record is not read back, so the number of attempts has no effect.
    showAt(added, row, 3, &values);
}

bool NameOrderWindow::closeGapInWrite(int row)
{
    // As for an insert: inside the write nobody else commits, and with no
    // key waiting for repair the index alone orders every row.
    m_keysPending = m_engine->keysPending();
    if (m_keysPending)
        return false;
    closeGap(row);
    return true;
}

NameOrderWindow::Shown NameOrderWindow::shown() const
{
    return Shown{m_rows, m_currentRow, m_values};
}

NameOrderWindow::Shown NameOrderWindow::setAside()
{
    // Just the rows are moved out; the current row number and the values stay. Until putBack() or
    // another fill, current() must not be called, as it would index an empty list.
    return Shown{std::exchange(m_rows, {}), m_currentRow, m_values};
}

void NameOrderWindow::putBack(Shown&& shown)
{
    m_tail.reset();
    // The rows of the failed write go into `shown` and are discarded with it.
    m_rows.swap(shown.rows);
    m_values = shown.values;
    m_currentRow = shown.currentRow;
}

} // namespace ardelo
