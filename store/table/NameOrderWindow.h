#pragma once

// The table's view: the rows shown about the current record, read in name
// order from the engine, the current record's values, and the caches that
// spare the engine a read (the table's last records, the answers about the
// ends of the order). It knows nothing of editing: the table's record state
// machine decides when to read and what a pending record holds, and calls
// the moves here.

#include "Contact.h"
#include "engine/ContactEngine.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ardelo {

// One row of the view window.
struct WindowRow {
    OrderPosition at;  // place in name order (of the stored version)
    ViewRow view;
    bool isNew = false;  // the pending new record (always the bottom row)
};

class NameOrderWindow {
public:
    // `bookName` (the table's name of the phone book, which outlives this)
    // names the book when its name index is found damaged.
    explicit NameOrderWindow(const QString& bookName);
    NameOrderWindow(const NameOrderWindow&) = delete;
    NameOrderWindow& operator=(const NameOrderWindow&) = delete;

    // The engine read from, until detach(); the window starts empty.
    void attach(ContactEngine& engine);
    // Empties the window and forgets every cache: they were of that engine.
    void detach() noexcept;

    using RepairProgress = std::function<void(qint64 done, qint64 total)>;
    void setRepairProgress(RepairProgress progress) { m_repairProgress = std::move(progress); }
    // A repair of keys runs: its progress may be shown, and whoever shows
    // it may let events through meanwhile. They are answered from the
    // window as it stands, without reading the phone book.
    bool repairing() const { return m_repairing; }

    // A read transaction over up-to-date name keys. The check for rows
    // another client left to re-key is its first read, so it costs no lock
    // of its own; only when there are some does a repair (a short write)
    // come first.
    class FreshSnapshot {
    public:
        explicit FreshSnapshot(NameOrderWindow& window);

    private:
        std::unique_ptr<ContactEngine::Snapshot> m_snapshot;
    };

    // --- what is shown ----------------------------------------------------
    int viewRows() const { return m_viewRows; }
    // Only records the count (at least 1): the caller refills the window.
    void setViewRows(int rows) { m_viewRows = rows; }
    int rowCount() const { return int(m_rows.size()); }
    const WindowRow& row(int index) const { return m_rows[std::size_t(index)]; }
    int currentRow() const { return m_currentRow; }  // -1: no current record
    bool hasCurrent() const { return m_currentRow >= 0; }
    const WindowRow& current() const { return m_rows[std::size_t(m_currentRow)]; }
    OrderPosition currentPosition() const { return current().at; }
    // The current record as listed, to place the window about it again.
    ListedContact currentListed() const { return ListedContact{current().at, current().view.nome}; }
    // The current record's values: as read, or those of a pending record
    // that the table keeps in them while it is edited.
    ContactValues& values() { return m_values; }
    const ContactValues& values() const { return m_values; }
    // The current snapshot holds rows whose key is stale.
    bool keysPending() const { return m_keysPending; }

    // --- placing the window -------------------------------------------------
    // Fills the window around `anchor` placed on `row` as far as the records
    // before it allow, keeping it full when records after it run out; then
    // reads the current record. A record gone meanwhile gives way to its
    // neighbour. With `known`, those are the current record's values (just
    // written) and it is not read again.
    void showAt(const ListedContact& anchor, int row, int attempts = 3, const ContactValues* known = nullptr);
    // The record after `gone` on `row`, or the one before it, or nothing.
    void showNear(const OrderPosition& gone, int row, int attempts = 3);
    // The record of `target` (a row the window showed) made current: on
    // its row while the window still holds it, else on `viewRow`; the one
    // after it when it is gone. Then placeAnewIfChangedElsewhere().
    void showRecord(const WindowRow& target, int viewRow);
    // The first record whose key begins with `keyPrefix`, placed on row
    // (viewRows - 1) / 2; false, nothing changed, when there is none.
    bool showFirstWithKeyPrefix(const QByteArray& keyPrefix);
    // After the contact on `row` was deleted: the rows below it move up and
    // the next contact takes the row (the previous one after the last), the
    // window kept full by one more contact at its bottom or, at the end of
    // the table, its top.
    void closeGap(int row);
    // By `rows` records down (positive) or up; false when already at that end.
    bool moveBy(int rows);
    void showFirst();
    void showLast();
    // The last viewRows-1 records and a blank new one at the bottom.
    void showNewAtEnd();
    // showNewAtEnd from the cache of the table's last records; false when
    // it does not hold them.
    bool showCachedNewAtEnd();
    void showEmpty();
    // Reads the current row's record again; false when it is gone.
    bool loadCurrent();

    // For an engine that does not announce changes: the window read again
    // at its current row when another client committed since the last move;
    // whether it was.
    bool placeAnewIfChangedElsewhere();
    // The engine's data version as the window was just read.
    void noteDataVersion();

    // --- the table's own writes -----------------------------------------------
    // A record at `at` is to be renamed or written: the cache of the last
    // records goes unless the record lies before all of them.
    void forgetTailUnlessBefore(const OrderPosition& at);
    // The record at `at` is being removed: the cache of the last records
    // loses it (what stays is still the table's end).
    void forgetRemoved(const OrderPosition& at);
    // A write failed: the cache may hold what was not written.
    void forgetTail() { m_tail.reset(); }

    // Inside the write of a new record, `added` (its values `values`) on
    // `row`: the window about it, from the cache where that holds it.
    // `viewStale`: another client changed the phone book while it was
    // pending.
    void showInserted(const ListedContact& added, int row, const ContactValues& values, bool viewStale);
    // Inside the delete of the record on `row`: closeGap(), read in the
    // write's own transaction. false, nothing read, while rows wait for
    // their keys: the caller closes the gap after the write, over keys
    // repaired first.
    bool closeGapInWrite(int row);
    // The window as it was before a write that may fail, to put back.
    struct Shown {
        std::vector<WindowRow> rows;
        int currentRow = -1;
        ContactValues values;
    };
    Shown setAside();               // leaves the window empty
    Shown shown() const;            // a copy; the window stays as it is
    void putBack(Shown&& shown);    // and forgets the cache (forgetTail)

    // --- the ends of the order ------------------------------------------------
    // Whether the current record is the first (last) in order, or there is
    // none. The list asks on every data event, and on a server each answer
    // is a round trip: an answer holds until forgetEdges(), or another
    // record is current. A failed read answers from the window.
    bool atFirst() const;
    bool atLast() const;
    void forgetEdges() const;

private:
    // The table's last records in name order as last read (two views' worth
    // less one), for the view of AppendBlank and of the record it adds once
    // written: valid while no other program committed (the engine's data
    // version). Our own writes keep it: a new record among them joins it, a
    // deleted one leaves it, a renamed one makes it be read again. Appending
    // one contact after another then reads nothing but the insert.
    struct TailCache {
        std::vector<ListedContact> rows;  // nearest the end first
        qint64 dataVersion = 0;
        int viewRows = 0;
        bool full = false;  // the table holds records before these
        // Whether a record at `at` lies before every cached one, so that
        // writing or removing it leaves them the table's last.
        bool precedesAll(const OrderPosition& at) const;
        // As the engine's before() and after() about `at`, a record at or
        // after the first cached one; before() is empty when records it
        // would need lie before the cache.
        std::optional<std::vector<ListedContact>> before(const OrderPosition& at, int count) const;
        std::vector<ListedContact> after(const OrderPosition& at, int count) const;
        void add(const ListedContact& added);  // requires !precedesAll(added.at)
        bool remove(const OrderPosition& at);  // false when it was not there
    };

    struct EdgeAnswer {
        bool known = false;
        qint64 id = 0;
        QByteArray key;
        bool isNew = false;
        bool value = false;
    };
    const EdgeAnswer* heldAnswer(const EdgeAnswer& answer) const;
    bool remember(EdgeAnswer& answer, bool value) const;

    // Whether the tail still holds the table's last records, nothing else
    // having written since it was read.
    bool tailHolds();
    // showAt() with the new record `added` and the records about it from the
    // tail; false, changing nothing, when the tail does not hold them all.
    bool showFromTail(const ListedContact& added, int row, const ContactValues& known);
    // The window: `before` (nearest first), the anchor, then `after`.
    void fillWindow(const std::vector<ListedContact>& before, const ListedContact& anchor,
                    const std::vector<ListedContact>& after);
    // Scrolls a full window by `count` <= viewRows records, reading only
    // the records that come into view; the current row stays. False (and
    // nothing changed) when the table ends before that.
    bool scrollWindow(bool forward, int count);
    void showNewAtEnd(const std::vector<ListedContact>& last);  // `last` nearest the end first
    void clearValues();

    const QString& m_bookName;
    ContactEngine* m_engine = nullptr;
    RepairProgress m_repairProgress;
    bool m_repairing = false;

    int m_viewRows = 1;
    std::vector<WindowRow> m_rows;
    int m_currentRow = -1;
    ContactValues m_values;
    qint64 m_viewVersion = 0;  // the engine's data version when a move last found the window current

    std::optional<TailCache> m_tail;
    bool m_keysPending = false;
    mutable EdgeAnswer m_firstAnswer;
    mutable EdgeAnswer m_lastAnswer;
};

} // namespace ardelo
