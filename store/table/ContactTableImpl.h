#pragma once

// Private state of ContactTable, shared with Field.

#include "engine/ContactEngine.h"
#include "ContactTable.h"
#include "DataSource.h"

#include <array>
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

struct ContactTable::Impl {
    explicit Impl(ContactTable& owner);

    ContactTable& q;
    QString tableName = QStringLiteral("banco.db");
    std::unique_ptr<ContactEngine> store;  // the file's or the server's
    bool readOnly = false;
    RepairProgress repairProgress;
    std::function<void(bool)> serverWait;
    bool repairing = false;  // a repair of keys runs: its progress may be shown

    RecordState state = RecordState::Closed;
    RecordState notifiedState = RecordState::Closed;
    bool modified = false;
    qint64 lockedId = 0;  // the record this table holds locked while Editing; 0 when none
    ContactValues editedFrom;  // the stored values read under the lock when editing started
    QByteArray insertToken;    // the pending new record's, once a write of it was tried
    bool viewStale = false;    // another client changed the phone book while a record was pending
    qint64 viewVersion = 0;    // the engine's data version when a move last found the view current

    std::array<std::unique_ptr<Field>, ContactTable::kFieldCount> fields;
    QList<DataSource*> sources;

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
    std::optional<TailCache> tail;
    bool keysPending = false;  // the current snapshot holds rows whose key is stale
    void forgetTailUnlessBefore(const OrderPosition& at);
    // Whether the tail still holds the table's last records, nothing else
    // having written since it was read.
    bool tailHolds();
    // showAt() with the new record `added` and the records about it from the
    // tail; false, changing nothing, when the tail does not hold them all.
    bool showFromTail(const ListedContact& added, int row, const ContactValues& known);
    // The window: `before` (nearest first), the anchor, then `after`.
    void fillWindow(const std::vector<ListedContact>& before, const ListedContact& anchor,
                    const std::vector<ListedContact>& after);

    int viewRows = 1;
    std::vector<WindowRow> window;
    int currentRow = -1;        // -1: no current record
    ContactValues current;      // the current record's values (pending ones while Editing/Inserting)
    mutable ViewRow pendingView;  // row() of the pending record

    // --- fields ---
    QString fieldText(int index) const;
    void putFieldText(int index, const QString& text);

    // --- checks and errors ---
    [[noreturn]] void tableError(const QString& message) const;
    void requireOpen() const;
    void requireWritable() const;
    bool isPending() const { return state == RecordState::Editing || state == RecordState::Inserting; }

    // --- the ends of the order ---
    // The list asks whether the current record is the first or the last on
    // every data event, and on a server each answer is a round trip: an
    // answer holds until the table tells a change, or another record is
    // current.
    struct EdgeAnswer {
        bool known = false;
        qint64 id = 0;
        QByteArray key;
        bool isNew = false;
        bool value = false;
    };
    mutable EdgeAnswer firstAnswer;
    mutable EdgeAnswer lastAnswer;
    const EdgeAnswer* heldAnswer(const EdgeAnswer& answer) const;
    bool remember(EdgeAnswer& answer, bool value) const;
    void forgetEdges() const;

    // --- telling the controls ---
    void notify(DataEvent event, const Field* field = nullptr);
    void changed();  // StateChanged (when it did), RecordChanged, ViewChanged

    // --- the view ---

    // A read transaction over up-to-date name keys. The check for rows
    // another client left to re-key is its first read, so it costs no lock
    // of its own; only when there are some does a repair (a short write)
    // come first.
    class FreshSnapshot {
    public:
        explicit FreshSnapshot(Impl& impl);

    private:
        std::unique_ptr<ContactEngine::Snapshot> m_snapshot;
    };
    // Another client changed the phone book: while nothing is pending here,
    // the view is read again about the current record, which moves up as
    // far as needed to show `roomBelow` rows after it.
    void showChangesFromElsewhere(int roomBelow = 0);
    // For an engine that does not announce changes: the view read again at
    // its current row when another client committed since the last move;
    // whether it was.
    bool placeAnewIfChangedElsewhere();
    OrderPosition currentPosition() const { return window[currentRow].at; }
    // Fills the window around `anchor` placed on `row` as far as the records
    // before it allow, keeping it full when records after it run out; then
    // reads the current record. A record gone meanwhile gives way to its
    // neighbour.
    // With `known`, those are the current record's values (just written)
    // and it is not read again.
    void showAt(const ListedContact& anchor, int row, int attempts = 3, const ContactValues* known = nullptr);
    // The record after `gone` on `row`, or the one before it, or nothing.
    void showNear(const OrderPosition& gone, int row, int attempts = 3);
    // After the contact on `row` was deleted: the rows below it move up and
    // the next contact takes the row (the previous one after the last), the
    // window kept full by one more contact at its bottom or, at the end of
    // the table, its top.
    void closeGap(int row);
    // MoveBy's reading, after settling; false when already at that end.
    bool moveBy(int rows);
    // Scrolls a full window by `count` <= viewRows records, reading only
    // the records that come into view; the current row stays. False (and
    // nothing changed) when the table ends before that.
    bool scrollWindow(bool forward, int count);
    void showFirst();
    void showLast();
    void showNewAtEnd();  // the last viewRows-1 records and a blank new one at the bottom
    void showNewAtEnd(const std::vector<ListedContact>& last);  // `last` nearest the end first
    bool showCachedNewAtEnd();  // showNewAtEnd from the tail cache; false when it does not hold
    void showEmpty();
    bool loadCurrent();   // false when the current row's record is gone
    void clearValues();

    enum class Settled { Nothing, Written, Discarded };
    Settled settle();  // SettlePending, saying what it did

    void releaseLock() noexcept;
    void writePending();
    // writePending of a new record; `written` gets its ID.
    void insertPending(OrderPosition& written, int row);
    void discardPending();
    void closeQuietly() noexcept;
};

} // namespace ardelo
