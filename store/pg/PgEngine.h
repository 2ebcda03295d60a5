#pragma once

#include "engine/ContactEngine.h"
#include "Pq.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <map>
#include <memory>
#include <exception>
#include <set>

namespace ardelo::pg {

class Connection;
class Redialer;

// How long Ardelo's sessions wait for the server. A row or table held by
// another session fails a statement after `lockMs` (busy, try again), any
// statement after `statementMs`; an answer that does not come at all (a
// half-open connection, packets lost) is given up after `answerMs`, the
// connection dropped and made again in the background.
// Bulk jobs (an import's COPY, a backup's snapshot) may rightly take
// minutes: they wait as long as TCP keeps the connection (keepalives and a
// user timeout end a half-open one), without the event loop.
struct ServerTimeouts {
    int lockMs = 3000;
    int statementMs = 5000;
    int answerMs = 6000;
    int connectMs = 10000;
    bool keepEventsFlowing = true;

    static ServerTimeouts forBulkJobs() { return ServerTimeouts{0, 0, 0, 10000, false}; }
};

// The phone book on a PostgreSQL server. One connection, made again on the
// first operation after it was lost (the operation that met the loss fails
// with a clear error); a loss noticed while idle (the listening socket
// closed), or by an operation that failed for it, is made good in the
// background, and the view is then read again for what changed meanwhile. Reads go by keyset on (NomeChave, ID), one statement
// each; writes are single durable statements (synchronous_commit on);
// record locks are advisory locks held by the connection, so the server
// drops them when this client dies or its connection does. Changes made by
// other clients are heard through LISTEN on the connection's socket.
class PgEngine final : public ContactEngine {
public:
    // Checked: connects and checks the table. Unchecked: for the check of
    // the table itself, connects at the first operation.
    enum class Opening { Checked, Unchecked };

    // `tableObject` names the table in table-wide errors ("Table1").
    // Raises PgError naming the server on failure. A role that may not
    // change the table opens it read-only.
    PgEngine(QString conninfo, QString tableObject, Opening opening = Opening::Checked,
                   ServerTimeouts timeouts = ServerTimeouts());
    ~PgEngine() override;

    bool isReadOnly() const override { return m_readOnly; }
    QString readOnlyReason() const override { return QString(); }

    std::vector<ListedContact> after(const OrderPosition* from, int count) override;
    std::vector<ListedContact> before(const OrderPosition* from, int count) override;
    std::optional<StoredContact> nextTo(const OrderPosition& from, bool forward) override;
    std::optional<StoredContact> at(const OrderPosition& position) override;
    std::optional<StoredContact> byId(qint64 id) override;
    std::optional<ListedContact> firstWithKeyPrefix(const QByteArray& keyPrefix) override;
    bool isEmpty() override;

    // Never the same twice: rows read before are not known to hold.
    qint64 dataVersion() override { return ++m_dataVersion; }
    // Ardelo computes every key it writes, and the server refuses a row without one.
    bool keysPending() override { return false; }
    // One statement, committed before `readBack` reads.
    OrderPosition insert(const ContactValues& values, const QByteArray& key, const QByteArray& token,
                         const std::function<void(qint64)>& readBack) override;
    UpdateResult update(qint64 id, const ContactValues& read, const ContactValues& values) override;
    void remove(qint64 id, const std::function<void()>& readBack) override;

    bool tryLock(qint64 id) override;
    void unlock(qint64 id) noexcept override;

    std::unique_ptr<Snapshot> snapshot() override;
    void setChangeListener(std::function<void()> listener) override;
    bool announcesChanges() const override { return true; }
    void setWaitListener(std::function<void(bool)> listener) override;
    bool isWaiting() const override { return m_connecting || (m_connection && m_connection->isWaiting()); }

    // Bulk jobs (PgBulk.cpp): COPY in one transaction, keyset reads in one
    // read-only snapshot, the table's catalog checked.
    std::unique_ptr<BulkInsert> beginBulkInsert(Duplicates duplicates) override;
    qint64 readAll(ReadOrder order, const std::function<void(qint64)>& total, const ContactSink& each) override;
    qint64 lastNumber() override;
    CheckReport check() override;

private:
    // The live connection, connecting again when it was lost.
    Connection& connection();
    // Makes `fresh` the connection: durable commits, and the notifier on
    // its socket; LISTEN goes out now or with the first statement.
    void install(std::unique_ptr<Connection> fresh, bool listenNow);
    void dropConnection() noexcept;
    // The listening socket closed while idle: connect again in the background.
    void connectionLostWhileIdle() noexcept;
    // Begun by every operation. While one runs (and the event loop goes on
    // during its waits) the socket is not watched, changes heard are told
    // after it, and no other operation starts. One that fails over a lost
    // connection has the store connect again in the background after it, as
    // when idle.
    class FailureWatch {
    public:
        explicit FailureWatch(PgEngine& store);
        ~FailureWatch();
        FailureWatch(const FailureWatch&) = delete;
        FailureWatch& operator=(const FailureWatch&) = delete;

    private:
        PgEngine& m_store;
        int m_exceptions;
    };
    void connectionLostByOperation() noexcept;
    void reconnectedInBackground(std::unique_ptr<Connection> fresh) noexcept;
    // Tells the listener from the event loop (never from inside an operation).
    void tellListenerLater() noexcept;
    void tellListener() noexcept;
    void readNotifications() noexcept;
    // After an operation: notifications that came in with its answers are
    // passed on from the event loop.
    void passOnHeard() noexcept;
    void verify();
    bool lockHere(qint64 id);
    [[noreturn]] void refuseUnstorable(const PgError& error) const;  // tryLock inside an operation
    WaitPolicy waitPolicy() const;
    void operationBegins();
    void operationEnds(bool failed) noexcept;

    QString m_conninfo;
    QString m_label;  // the server as errors name it: never the connection string
    QString m_tableObject;
    ServerTimeouts m_timeouts;
    std::function<void(bool)> m_waitListener;
    int m_depth = 0;                 // operations under way (nested: an update takes its lock)
    bool m_tellAfterOperation = false;
    bool m_connecting = false;          // an operation connects, the event loop going
    std::vector<qint64> m_unlockAfter;  // released while an operation waited
    QString m_encoding;                 // the database's (UTF8 as create makes it)
    int m_lockClass = 0;             // first key of the record locks: Ardelo's and the table's
    std::unique_ptr<Connection> m_connection;
    QObject m_context;  // queued calls die with the store
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<Redialer> m_redialer;
    std::function<void()> m_listener;
    bool m_missedChanges = false;   // lost a connection: what others did meanwhile went unheard
    std::set<qint64> m_locked;      // held on the current connection
    std::set<qint64> m_lostLocks;   // held on a connection since lost
    std::map<qint64, ContactValues> m_uncertainUpdates;  // written by a try whose outcome is unknown
    bool m_readOnly = false;
    qint64 m_dataVersion = 0;
};

} // namespace ardelo::pg
