#pragma once

// The operations a phone book engine gives the contact table, at the level
// of what the table does rather than of statements: each engine reads and
// writes in the way that suits it best (a server answers every statement
// with a round trip). Places in name order, contacts and values are the
// types of table/Contact.h.

#include "BookCheck.h"
#include "table/Contact.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ardelo {

// One contact as an engine holds it, handed to a bulk reader: its text as
// UTF-8 bytes, valid only during the call that hands it over (the engine's
// own buffers: nothing is converted or copied per contact).
struct ContactBytes {
    qint64 id = 0;
    std::array<std::string_view, kContactFieldCount> values;  // [0] is unused: the ID is `id`
    std::string_view key;   // the name key as stored (empty when the engine has none yet)
    bool nullKey = false;   // left without a key by another client
};
using ContactSink = std::function<void(const ContactBytes&)>;

enum class ReadOrder { ByName, ById };

// Where the contacts of an import come from, for the rule on their numbers.
enum class ContactOrigin {
    Cards,          // vCard or CSV: no numbers of their own
    ParadoxTable,   // the earlier release's table, numbered
    PhoneBookFile,  // one of our own phone book files
};

// How an import numbers the contacts of one source.
enum class Numbering {
    New,      // every contact takes the phone book's next number
    Kept,     // contacts keep their own numbers where free
    Refused,  // this phone book takes no contacts from such a source
};

// Whether a bulk insert adds a contact identical in all five fields to one
// in the phone book, or to one it added before.
enum class Duplicates { Kept, LeftOut };

// What add() did with a contact.
enum class Added {
    WithItsNumber,  // under the number it asked for
    WithNewNumber,
    Duplicate,      // left out (Duplicates::LeftOut)
};

// Told how far the end of a bulk insert has come, in [0, 1]; false stops it.
using BulkProgress = std::function<bool(double)>;

// Contacts added in one all-or-nothing transaction: nothing of it is kept
// unless commit() returns.
class BulkInsert {
public:
    virtual ~BulkInsert() = default;
    // Asked once per source, before its first contact; `onlySource` when
    // it is the only one of the job.
    virtual Numbering numbering(ContactOrigin origin, bool onlySource) = 0;
    // Adds one contact; `id` > 0 asks for that number (under Kept), and a
    // number taken already gives the next free one. `key` is the name's
    // folded key as it is to be stored. A duplicate may also be found only
    // by finish().
    virtual Added add(const ContactValues& values, const QByteArray& key, qint64 id) = 0;
    // The next number the phone book gives is past `lastNumber`.
    virtual void countPast(qint64 lastNumber) = 0;
    // The work an engine leaves for after the last add() (an index to
    // build, duplicates to find): how many contacts it took out again as
    // duplicates, or nothing when `progress` asked to stop.
    virtual std::optional<qint64> finish(const BulkProgress& progress) = 0;
    virtual void commit() = 0;
};

// Where a write left a contact.
enum class UpdateOutcome {
    Written,
    Gone,              // the contact was deleted meanwhile
    ChangedMeanwhile,  // its stored values are no longer those read under the lock
};

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::Written;
    OrderPosition at;  // the contact's new place, when written
};

class ContactEngine {
public:
    virtual ~ContactEngine() = default;

    virtual bool isReadOnly() const = 0;
    // Why it is read-only when that is more than the permissions ("" else).
    virtual QString readOnlyReason() const = 0;
    // What the user is told once the phone book has opened, when it opened
    // otherwise than asked (read-only for a cause found while opening), or "".
    virtual QString openingNotice() const { return QString(); }

    // Reads in name order, as SqliteStatements reads them.
    virtual std::vector<ListedContact> after(const OrderPosition* from, int count) = 0;
    virtual std::vector<ListedContact> before(const OrderPosition* from, int count) = 0;
    virtual std::optional<StoredContact> nextTo(const OrderPosition& from, bool forward) = 0;
    virtual std::optional<StoredContact> at(const OrderPosition& position) = 0;
    virtual std::optional<StoredContact> byId(qint64 id) = 0;
    virtual std::optional<ListedContact> firstWithKeyPrefix(const QByteArray& keyPrefix) = 0;
    virtual bool isEmpty() = 0;

    // Changes whenever the phone book may have changed since the last call
    // that returned the same value (a cache of rows is valid while it holds).
    virtual qint64 dataVersion() = 0;
    // Rows another client left with a stale name key, in the current
    // snapshot (an engine whose every key is its own has none).
    virtual bool keysPending() = 0;

    // Durable writes: each returns once the engine has the change on disk.
    // `key` is the name's folded key. `token` is made once per new contact
    // and given again when the insert is retried after a failure whose
    // outcome was unknown, so that a retry never stores the contact twice.
    // `readBack`, given the new ID, reads what the table shows of it where
    // it sees the new contact (inside the write when the engine can).
    virtual OrderPosition insert(const ContactValues& values, const QByteArray& key, const QByteArray& token,
                                 const std::function<void(qint64)>& readBack) = 0;
    // Replaces the values of contact `id` with `values` only while it still
    // holds `read` (the values read when its lock was taken).
    virtual UpdateResult update(qint64 id, const ContactValues& read, const ContactValues& values) = 0;
    // A contact already gone counts as removed. `readBack` reads what the
    // table shows once it is gone, inside the write, where it sees it gone
    // (what it raises undoes the write); an engine whose write commits on
    // its own does not call it, and the table reads after the write.
    virtual void remove(qint64 id, const std::function<void()>& readBack) = 0;

    // Record locks between every client of the phone book, released when
    // this engine closes or its process dies. false: another client holds it.
    virtual bool tryLock(qint64 id) = 0;
    virtual void unlock(qint64 id) noexcept = 0;

    // The reads of one operation see one state of the phone book while the
    // returned object lives, where the engine gives that cheaply (a file's
    // read transaction); a server's reads each see the latest commits.
    class Snapshot {
    public:
        virtual ~Snapshot() = default;
    };
    virtual std::unique_ptr<Snapshot> snapshot() = 0;

    // A snapshot over up-to-date name keys: what another client left stale
    // is put right first where the engine may write (`progress` is told how
    // far a long repair has come), and rows it cannot reach now are read in
    // their place by keys computed here.
    struct FreshSnapshot {
        std::unique_ptr<Snapshot> snapshot;
        bool keysWereStale = false;  // rows had stale keys when it began (cached rows may be out of order)
        bool keysStale = false;      // some still have, in this snapshot
    };
    virtual FreshSnapshot freshSnapshot(const std::function<void(qint64 done, qint64 total)>& /*progress*/)
    {
        return FreshSnapshot{snapshot(), false, false};
    }

    // Called from the event loop when another client changed the phone
    // book. The listener must not throw.
    virtual void setChangeListener(std::function<void()> listener) = 0;
    // Whether the engine calls that listener at all. One that does not
    // (a file) is asked at each move whether the view it read still holds.
    virtual bool announcesChanges() const { return false; }

    // An engine that waits for a server keeps the event loop going meanwhile
    // (without user input): told true once a wait has lasted about a second
    // and false when it ends, so that the window shows it is busy. While
    // waiting, isWaiting() is true and no other operation may start.
    virtual void setWaitListener(std::function<void(bool)>) {}
    virtual bool isWaiting() const { return false; }

    // Once the table has read the phone book soundly at opening: the engine
    // may tidy up what another program left (a file's journal mode).
    virtual void openedSoundly() {}

    // --- bulk jobs: import, export, backup, check ---------------------------
    // Raises DatabaseError (naming `tableObject`) when read-only.
    virtual std::unique_ptr<BulkInsert> beginBulkInsert(Duplicates duplicates) = 0;
    // Every contact from one snapshot, in `order`; `total`, when given, is
    // told the number of contacts first. Returns how many were handed over.
    virtual qint64 readAll(ReadOrder order, const std::function<void(qint64)>& total, const ContactSink& each) = 0;
    // The highest number the phone book gave out, its contacts' or deleted
    // ones' (0 when none, or when it cannot be known here).
    virtual qint64 lastNumber() = 0;
    // Writes the phone book to a new phone book file at `path` (which must
    // not exist: it is never overwritten; on failure nothing is left
    // there), from one snapshot: every contact with its number and key, and
    // a counter past every number given out. By default through the other
    // bulk jobs; an engine over a file copies its pages.
    virtual void copyTo(const QString& path);
    // The phone book's structure and every row, read from one snapshot,
    // never written. Raises only when the engine cannot be reached.
    virtual CheckReport check() = 0;
};

// The table's refusal on a read-only phone book, `reason` saying why where
// that is more than its permissions.
QString readOnlyRefusal(const QString& reason);

} // namespace ardelo
