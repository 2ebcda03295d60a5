#pragma once

// Thin RAII layer over libpq used by the server store: a connection with its
// own cache of prepared statements, results that free themselves, bound
// parameters only (text format), transactions that roll back unless
// committed, and errors that keep the server's SQLSTATE beside an
// engine-neutral fault.

#include "engine/EngineFault.h"
#include "engine/Error.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace ardelo::pg {

// A failure reported by the server or by libpq. The message is the server's
// primary text (English), or libpq's when the server never answered.
class PgError : public EngineError {
public:
    PgError(QString message, QByteArray sqlState, EngineFault fault);
    const QByteArray& sqlState() const noexcept { return m_sqlState; }

private:
    QByteArray m_sqlState;
};

// The fault a SQLSTATE stands for.
EngineFault faultOf(const QByteArray& sqlState);

// Bound parameters, in order ($1, $2, ...), all sent as text.
class Params {
public:
    // An empty (or null) text binds NULL: an empty text is no value. A NUL
    // character, which the server's text cannot hold, is left out.
    Params& text(const QString& value);
    Params& utf8(const QByteArray& value);  // always a text, even empty
    Params& integer(qint64 value);
    Params& null();

    int size() const { return int(m_values.size()); }
    std::vector<const char*> pointers() const;

private:
    std::vector<std::optional<QByteArray>> m_values;
};

// A query's rows, in text format. Frees the result when destroyed.
class Result {
public:
    explicit Result(pg_result* result);
    ~Result();
    Result(Result&& other) noexcept;
    Result& operator=(Result&& other) noexcept;
    Result(const Result&) = delete;

    int rows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;     // "" for NULL
    QByteArray utf8(int row, int column) const;  // raw bytes, empty for NULL
    qint64 integer(int row, int column) const;
    bool boolean(int row, int column) const;     // "t"
    int affected() const;                        // rows changed by an INSERT/UPDATE/DELETE

private:
    pg_result* m_result;
};

// A notification heard on a channel this connection listens to.
struct Notification {
    QByteArray channel;
    QByteArray payload;
    int senderPid = 0;
};

class PendingConnection;

// How long a connection waits for the server's answer, and what the program
// does meanwhile. The default waits as long as TCP keeps the connection
// (keepalives and a user timeout end a half-open one), blocking.
struct WaitPolicy {
    int answerMs = 0;  // a statement's answer (and a connect) is given up after this; 0: no limit of its own
    // The event loop runs (without user input: no command starts inside
    // another) while a wait lasts longer than a moment, so that the window
    // repaints and its timers fire.
    bool keepEventsFlowing = false;
    // Told true once a wait has lasted about a second, and false when it
    // ends (a busy cursor).
    std::function<void(bool)> longWait;
};

class Connection {
public:
    // Connects with `conninfo` (a postgresql:// URI or key=value pairs).
    // Raises PgError (EngineFault::Unreachable) naming `label` and libpq's
    // cause when the server cannot be reached or refuses the connection.
    Connection(const QString& conninfo, const QString& label);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& label() const { return m_label; }

    // Connects without blocking in libpq (events flow as `policy` says),
    // giving up after `connectMs`. Raises as the constructor does.
    static std::unique_ptr<Connection> connectWaiting(const QString& conninfo, const QString& label,
                                                      const WaitPolicy& policy, int connectMs);

    void setWaitPolicy(WaitPolicy policy) { m_policy = std::move(policy); }
    // True while a statement waits for its answer with the event loop going.
    bool isWaiting() const { return m_waiting; }
    const WaitPolicy& waitPolicy() const { return m_policy; }

    // Runs `sql` (prepared once per connection, cached by its text) with
    // `params`. Raises PgError on any failure; a lost
    // connection is EngineFault::Gone.
    // `lostFault` is what a loss of the connection means here (for a write:
    // EngineFault::OutcomeUnknown).
    Result exec(const char* sql, const Params& params = Params(), EngineFault lostFault = EngineFault::Gone);
    // Runs commands without parameters or results (BEGIN, LISTEN, SET ...).
    void execute(const char* sql);
    // A query without parameters and without preparing it (a pooler may
    // hand out another session's prepared statements).
    Result query(const char* sql);

    // `command` (a literal without parameters or results, such as LISTEN or
    // SET) goes out with the next exec() in one round trip, as does the
    // preparing of a statement's first use.
    void sendWithNext(const QByteArray& command);

    // COPY ... FROM STDIN: rows in text format, one call each, ended by
    // endCopy(), which raises PgError when the server refused them.
    void beginCopy(const char* copySql);
    void copyRow(const std::vector<QByteArray>& fields);  // fields already escaped (copyField)
    void endCopy();
    void abortCopy() noexcept;  // after a failure of our own: the server drops the rows sent

    bool isLost() const;        // libpq says the connection is bad
    int socket() const;         // for a socket notifier; -1 when lost
    int backendPid() const;
    int serverVersion() const;  // as PQserverVersion: 150004 for 15.4
    bool inTransaction() const;  // a transaction is open (or failed and not yet ended)

    // Reads what the server sent meanwhile without waiting and returns the
    // notifications heard so far. False in `alive` when the connection is lost.
    std::vector<Notification> takeNotifications(bool* alive = nullptr);
    // The notifications that came in with earlier answers, without reading.
    std::vector<Notification> queuedNotifications();

    pg_conn* handle() const { return m_conn; }

private:
    friend class PendingConnection;
    friend class Transaction;
    Connection(pg_conn* established, const QString& label);  // takes over a connection made without waiting
    [[noreturn]] void raise(pg_result* result, EngineFault lostFault = EngineFault::Gone) const;
    Result execPipelined(const QByteArray& name, const char* sqlToPrepare, const Params& params, EngineFault lostFault);
    QDeadlineTimer answerDeadline() const;
    // The next result of what was sent, waiting for it as the policy says;
    // gives up (closing the connection) at `deadline`.
    pg_result* nextResult(const QDeadlineTimer& deadline, EngineFault lostFault);
    // Every result of one command sent with PQsendQuery*: the first
    // failure, or the last result.
    pg_result* lastResult(const QDeadlineTimer& deadline, EngineFault lostFault);
    [[noreturn]] void giveUp(EngineFault lostFault);

    pg_conn* m_conn = nullptr;
    QString m_label;
    std::map<std::string, QByteArray, std::less<>> m_prepared;  // statement text -> its prepared name
    std::vector<QByteArray> m_sendWithNext;
    qint64 m_statementNames = 0;
    WaitPolicy m_policy;
    bool m_waiting = false;
};

// A connection being made without waiting, with the settings of
// Connection's: poll() each time socket() is ready for what the last poll
// asked (to be written, at first). libpq's connect_timeout does not apply
// here: the caller gives up when it has waited long enough.
class PendingConnection {
public:
    enum class Step { WaitToRead, WaitToWrite, Connected, Failed };

    PendingConnection(const QString& conninfo, const QString& label);
    ~PendingConnection();
    PendingConnection(const PendingConnection&) = delete;
    PendingConnection& operator=(const PendingConnection&) = delete;

    Step poll();
    Step lastStep() const { return m_step; }
    int socket() const;  // may change from one poll to the next
    QString failure() const;
    // Once connected: the connection, ready for use.
    std::unique_ptr<Connection> take();

private:
    pg_conn* m_conn = nullptr;
    QString m_label;
    Step m_step = Step::WaitToWrite;
};

// BEGIN `begin` at construction; ROLLBACK in the destructor unless commit()
// succeeded. The destructor never throws. A connection lost during COMMIT
// raises EngineFault::OutcomeUnknown: the server may have committed.
class Transaction {
public:
    Transaction(Connection& connection, const char* begin = "BEGIN");
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& m_connection;
    bool m_open = false;
};

// A value in COPY's text format: backslash, tab and line ends escaped, NUL
// characters left out, an empty text as NULL (no value) unless `emptyIsNull`
// is false.
QByteArray copyField(const QString& value, bool emptyIsNull = true);

// True when `conninfo` carries a secret (a password or the client key's
// passphrase, in a URI, its query or key=value pairs, however spelt or
// encoded); such a string must never be stored nor shown. Raises PgError
// (Refused) when it cannot be parsed, without quoting it.
bool carriesPassword(const QString& conninfo);

// What errors show of a server instead of its connection string: user,
// host, port and database ("ana@escritorio:5432/agenda"), never anything else
// the string holds.
QString describeServer(const QString& conninfo);

} // namespace ardelo::pg
