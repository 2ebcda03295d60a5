#include "Pq.h"
#include "engine/UserText.h"

#include "HostLookup.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <poll.h>

namespace ardelo::pg {

namespace {

// libpq breaks its texts over lines (with tabs); a message box wants one.
QString oneLine(const char* text)
{
    return QString::fromUtf8(text == nullptr ? "" : text).simplified();
}

// A write whose answer was lost: the server may have done it.
QString mayHaveLanded()
{
    return UserText::tr("The change may have been saved on the server. It stays on the screen: saved again, Ardelo "
                        "checks on the server what was kept and writes nothing twice.");
}

// The server's notices (NOTICE, WARNING) are not errors and nobody reads
// standard error: they are dropped.
void ignoreNotice(void*, const char*) {}

struct PqFree {
    void operator()(void* memory) const { PQfreemem(memory); }
};

} // namespace

PgError::PgError(QString message, QByteArray sqlState, EngineFault fault)
    : EngineError(std::move(message), fault)
    , m_sqlState(std::move(sqlState))
{
}

EngineFault faultOf(const QByteArray& sqlState)
{
    const QByteArray errorClass = sqlState.left(2);
    if (errorClass == "08" || sqlState == "57P01" || sqlState == "57P02" || sqlState == "57P03")
        return EngineFault::Gone;
    if (sqlState == "40003")
        return EngineFault::OutcomeUnknown;
    if (errorClass == "40" || errorClass == "53" || sqlState == "55P03" || sqlState == "55006" || sqlState == "57014")
        return EngineFault::Busy;
    if (errorClass == "23" || errorClass == "28" || sqlState == "42501" || sqlState == "25006" || sqlState == "2200H")
        return EngineFault::Refused;
    if (errorClass == "XX" || sqlState == "42P01" || sqlState == "42703" || sqlState == "42883")
        return EngineFault::Damaged;
    return EngineFault::Other;
}

// --- Params --------------------------------------------------------------------

namespace {

// The server's text cannot hold U+0000, and libpq sends a text parameter as
// a C string: a NUL would silently cut the value there. It is dropped
// instead, and the rest of the value kept.
QByteArray withoutNul(QByteArray utf8)
{
    return utf8.contains('\0') ? utf8.replace('\0', QByteArray()) : utf8;
}

} // namespace

Params& Params::text(const QString& value)
{
    QByteArray utf8 = withoutNul(value.toUtf8());
    if (utf8.isEmpty())
        return null();
    m_values.emplace_back(std::move(utf8));
    return *this;
}

Params& Params::utf8(const QByteArray& value)
{
    // A QByteArray's data() is never null, so even an empty one binds ''.
    m_values.emplace_back(value.isNull() ? QByteArray("") : withoutNul(value));
    return *this;
}

Params& Params::integer(qint64 value)
{
    m_values.emplace_back(QByteArray::number(value));
    return *this;
}

Params& Params::null()
{
    m_values.emplace_back(std::nullopt);
    return *this;
}

std::vector<const char*> Params::pointers() const
{
    std::vector<const char*> pointers;
    pointers.reserve(m_values.size());
    for (const std::optional<QByteArray>& value : m_values)
        pointers.push_back(value ? value->constData() : nullptr);
    return pointers;
}

// --- Result --------------------------------------------------------------------

Result::Result(pg_result* result)
    : m_result(result)
{
}

Result::~Result()
{
    PQclear(m_result);
}

Result::Result(Result&& other) noexcept
    : m_result(other.m_result)
{
    other.m_result = nullptr;
}

Result& Result::operator=(Result&& other) noexcept
{
    if (this != &other) {
        PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

int Result::rows() const
{
    return PQntuples(m_result);
}

bool Result::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QString Result::text(int row, int column) const
{
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

QByteArray Result::utf8(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

qint64 Result::integer(int row, int column) const
{
    return QByteArray::fromRawData(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column)).toLongLong();
}

bool Result::boolean(int row, int column) const
{
    return PQgetvalue(m_result, row, column)[0] == 't';
}

int Result::affected() const
{
    return QByteArray(PQcmdTuples(m_result)).toInt();
}

// --- Connection ----------------------------------------------------------------

namespace {

// A client key protected by a passphrase would have OpenSSL ask for it on
// the terminal, where nobody reads (no window shows it). libpq asks this
// hook instead, which never gives one: the connection fails, and says why.
thread_local bool t_keyPassphraseAsked = false;

int refusePassphrase(char* buffer, int size, PGconn*)
{
    t_keyPassphraseAsked = true;
    if (size > 0)
        buffer[0] = '\0';
    return 0;
}

QString cannotConnectWithoutMemory(const QString& label)
{
    return UserText::tr("Cannot connect to the server \"%1\": out of memory").arg(label);
}

// `conn` (may be null) tells a sign-in the server refused from a server
// out of reach: there the advice to check the server and the network
// would send the user the wrong way.
QString connectFailure(const QString& label, const QString& cause, pg_conn* conn = nullptr)
{
    if (conn != nullptr && PQconnectionNeedsPassword(conn))
        return UserText::tr("Cannot connect to the server \"%1\": the server asks for a password, which Ardelo never "
                            "keeps in the phone book's address. Keep it in the user's file ~/.pgpass (readable by "
                            "the user only, mode 0600) or ask the server's administrator for another way of signing "
                            "in (%2)")
            .arg(label, cause);
    if (conn != nullptr && PQconnectionUsedPassword(conn))
        return UserText::tr("Cannot connect to the server \"%1\": the server refused the password kept for this user "
                            "(in ~/.pgpass, or the file PGPASSFILE names). Correct it there, or ask the server's "
                            "administrator for the right one (%2)")
            .arg(label, cause);
    if (t_keyPassphraseAsked)
        return UserText::tr("Cannot connect to the server \"%1\": the client certificate's key is protected by a "
                            "passphrase, which Ardelo never asks for. Keep the passphrase in the user's key store or "
                            "use a key without one, readable by the user only (mode 0600).")
            .arg(label);
    // The server's own words come last, in parentheses: they may end in a
    // question ("... accepting connections on that socket?") that the period
    // the message box adds must not follow.
    return UserText::tr("Cannot connect to the server \"%1\": the connection failed (%2)").arg(label, cause);
}

// Our defaults come first so that the string's own settings win; a server
// that does not answer is given up after a while instead of hanging. Over
// TCP, keepalives and a user timeout end a connection whose packets are
// lost (a pulled cable, a dropped VPN) within seconds instead of the
// kernel's quarter of an hour.
pg_conn* connectWith(const QString& conninfo, bool wait)
{
    static const bool hooked = [] {
        PQsetSSLKeyPassHook_OpenSSL(refusePassphrase);
        return true;
    }();
    Q_UNUSED(hooked);
    t_keyPassphraseAsked = false;
    const QByteArray info = conninfo.toUtf8();
    const char* const keywords[] = {"connect_timeout", "application_name", "client_encoding", "keepalives",
                                    "keepalives_idle", "keepalives_interval", "keepalives_count",
                                    "tcp_user_timeout", "dbname", nullptr};
    const char* const values[] = {"10", "Ardelo", "UTF8", "1", "10", "3", "3", "10000", info.constData(), nullptr};
    return wait ? PQconnectdbParams(keywords, values, 1) : PQconnectStartParams(keywords, values, 1);
}

// The label errors name the server by: never the connection string itself.
QString safeLabel(const QString& conninfo, const QString& label)
{
    return label == conninfo ? describeServer(conninfo) : label;
}

// Tells the policy's listener of a wait that lasts, once, and of its end.
class LongWait {
public:
    explicit LongWait(const WaitPolicy& policy) : m_policy(policy) { m_elapsed.start(); }
    ~LongWait()
    {
        if (m_told && m_policy.longWait)
            m_policy.longWait(false);
    }
    LongWait(const LongWait&) = delete;
    LongWait& operator=(const LongWait&) = delete;

    qint64 elapsedMs() const { return m_elapsed.elapsed(); }
    void check()
    {
        if (!m_told && m_policy.longWait && m_elapsed.elapsed() >= kLongMs) {
            m_told = true;
            m_policy.longWait(true);
        }
    }
    static constexpr int kLongMs = 1000;

private:
    const WaitPolicy& m_policy;
    QElapsedTimer m_elapsed;
    bool m_told = false;
};

bool eventLoopHere()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && application->thread() == QThread::currentThread();
}

// Waits until `fd` is ready for `events` (or fails) or `deadline` passes
// (false). Most answers come within a millisecond, and are waited for
// without running the event loop; past a moment, when the policy says so,
// the loop runs between short waits, without user input.
bool waitForSocket(int fd, short events, const QDeadlineTimer& deadline, const WaitPolicy& policy, LongWait& longWait)
{
    constexpr int kQuietMs = 50;
    constexpr int kSliceMs = 10;
    const bool pumpEvents = policy.keepEventsFlowing && eventLoopHere();
    for (;;) {
        const qint64 left = deadline.remainingTime();  // -1: forever
        if (left == 0)
            return false;
        qint64 slice = -1;
        if (pumpEvents)
            slice = longWait.elapsedMs() < kQuietMs ? kQuietMs : kSliceMs;
        else if (policy.longWait)
            slice = std::max<qint64>(LongWait::kLongMs - longWait.elapsedMs(), kSliceMs);
        if (left > 0 && (slice < 0 || slice > left))
            slice = left;
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, int(slice));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return true;  // readable, or broken: libpq says which
        longWait.check();
        if (pumpEvents)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

struct ResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using OwnedResult = std::unique_ptr<PGresult, ResultFree>;

} // namespace

Connection::Connection(const QString& conninfo, const QString& label)
    : m_label(safeLabel(conninfo, label))
{
    m_conn = connectWith(conninfo, true);
    if (m_conn == nullptr)
        throw PgError(cannotConnectWithoutMemory(m_label), "08001",
                      EngineFault::Unreachable);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = connectFailure(m_label, oneLine(PQerrorMessage(m_conn)), m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError(message, "08001", EngineFault::Unreachable);
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
}

Connection::Connection(pg_conn* established, const QString& label)
    : m_conn(established)
    , m_label(label)
{
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
}

Connection::~Connection()
{
    PQfinish(m_conn);
}

std::unique_ptr<Connection> Connection::connectWaiting(const QString& conninfo, const QString& label,
                                                       const WaitPolicy& policy, int connectMs)
{
    const QString named = safeLabel(conninfo, label);
    const QDeadlineTimer deadline(connectMs);
    LongWait longWait(policy);
    const HostLookup lookup(conninfo);
    if (!lookup.isDone() && !waitForSocket(lookup.readySocket(), POLLIN, deadline, policy, longWait))
        throw PgError(UserText::tr("Cannot connect to the server \"%1\": the server's name was not found within %2 s")
                          .arg(named, QString::number((connectMs + 999) / 1000)),
                      "08001", EngineFault::Unreachable);
    if (!lookup.failure().isEmpty())
        throw PgError(connectFailure(named, lookup.failure()), "08001", EngineFault::Unreachable);
    PendingConnection pending(lookup.conninfo(), named);
    while (pending.lastStep() == PendingConnection::Step::WaitToRead
           || pending.lastStep() == PendingConnection::Step::WaitToWrite) {
        const short events = pending.lastStep() == PendingConnection::Step::WaitToRead ? POLLIN : POLLOUT;
        if (!waitForSocket(pending.socket(), events, deadline, policy, longWait))
            throw PgError(UserText::tr("Cannot connect to the server \"%1\": the server did not answer within %2 s")
                              .arg(named, QString::number((connectMs + 999) / 1000)),
                          "08001", EngineFault::Unreachable);
        pending.poll();
    }
    if (pending.lastStep() != PendingConnection::Step::Connected)
        throw PgError(pending.failure(), "08001", EngineFault::Unreachable);
    std::unique_ptr<Connection> made = pending.take();
    made->setWaitPolicy(policy);
    return made;
}

// --- PendingConnection ---------------------------------------------------------

PendingConnection::PendingConnection(const QString& conninfo, const QString& label)
    : m_conn(connectWith(conninfo, false))
    , m_label(safeLabel(conninfo, label))
{
    if (m_conn == nullptr || PQstatus(m_conn) == CONNECTION_BAD)
        m_step = Step::Failed;
}

PendingConnection::~PendingConnection()
{
    PQfinish(m_conn);
}

PendingConnection::Step PendingConnection::poll()
{
    if (m_step == Step::Failed || m_step == Step::Connected)
        return m_step;
    switch (PQconnectPoll(m_conn)) {
    case PGRES_POLLING_READING: m_step = Step::WaitToRead; break;
    case PGRES_POLLING_WRITING: m_step = Step::WaitToWrite; break;
    case PGRES_POLLING_OK: m_step = Step::Connected; break;
    case PGRES_POLLING_FAILED: m_step = Step::Failed; break;
    case PGRES_POLLING_ACTIVE: break;  // unused by libpq since 7.4
    }
    return m_step;
}

int PendingConnection::socket() const
{
    return m_conn == nullptr ? -1 : PQsocket(m_conn);
}

QString PendingConnection::failure() const
{
    if (m_conn == nullptr)
        return cannotConnectWithoutMemory(m_label);
    return connectFailure(m_label, oneLine(PQerrorMessage(m_conn)), m_conn);
}

std::unique_ptr<Connection> PendingConnection::take()
{
    if (m_step != Step::Connected)
        return nullptr;
    pg_conn* established = m_conn;
    m_conn = nullptr;
    m_step = Step::Failed;
    return std::unique_ptr<Connection>(new Connection(established, m_label));
}

// --- Waiting for answers -------------------------------------------------------

QDeadlineTimer Connection::answerDeadline() const
{
    return m_policy.answerMs > 0 ? QDeadlineTimer(m_policy.answerMs) : QDeadlineTimer(QDeadlineTimer::Forever);
}

pg_result* Connection::nextResult(const QDeadlineTimer& deadline, EngineFault lostFault)
{
    LongWait longWait(m_policy);
    const QScopedValueRollback<bool> waiting(m_waiting, true);
    while (PQisBusy(m_conn) == 1) {
        const int fd = PQsocket(m_conn);
        if (fd < 0 || PQflush(m_conn) < 0)
            break;
        if (!waitForSocket(fd, POLLIN, deadline, m_policy, longWait))
            giveUp(lostFault);
        if (PQconsumeInput(m_conn) == 0)
            break;  // lost: the result says so
    }
    return PQgetResult(m_conn);
}

pg_result* Connection::lastResult(const QDeadlineTimer& deadline, EngineFault lostFault)
{
    OwnedResult kept;
    while (PGresult* result = nextResult(deadline, lostFault)) {
        const ExecStatusType status = PQresultStatus(result);
        if (kept && PQresultStatus(kept.get()) == PGRES_FATAL_ERROR) {
            PQclear(result);  // the first failure is the one to report
        } else {
            kept.reset(result);
            if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT)
                break;  // no more results until the copy ends
        }
    }
    return kept.release();
}

// The server did not answer in time: the connection may be half-open (its
// packets lost), so it is closed, as are the advisory locks it held once
// the server notices; whoever uses it connects again.
void Connection::giveUp(EngineFault lostFault)
{
    PQfinish(m_conn);
    m_conn = nullptr;
    m_prepared.clear();
    m_sendWithNext.clear();
    QString message = UserText::tr("The server \"%1\" did not answer within %2 s: the connection was dropped, and "
                                   "Ardelo connects again by itself.")
                          .arg(m_label)
                          .arg((m_policy.answerMs + 999) / 1000);
    if (lostFault == EngineFault::OutcomeUnknown)
        message += QLatin1Char(' ') + mayHaveLanded();
    throw PgError(message, "08006", lostFault);
}

void Connection::raise(pg_result* result, EngineFault lostFault) const
{
    const std::unique_ptr<pg_result, decltype(&PQclear)> owned(result, &PQclear);
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        const QString cause = oneLine(PQerrorMessage(m_conn));
        if (lostFault == EngineFault::OutcomeUnknown)
            throw PgError(UserText::tr("Lost the connection to the server \"%1\" before its answer (%2). %3")
                              .arg(m_label, cause, mayHaveLanded()),
                          "08006", lostFault);
        throw PgError(UserText::tr("Lost the connection to the server \"%1\" (%2)").arg(m_label, cause), "08006",
                      lostFault);
    }
    if (result == nullptr)
        throw PgError(oneLine(PQerrorMessage(m_conn)), "58000", EngineFault::Other);
    const QByteArray sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    QString message = oneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    if (message.isEmpty())
        message = oneLine(PQresultErrorMessage(result));
    const EngineFault fault = faultOf(sqlState);
    // lock_timeout or statement_timeout: another session holds a row or the
    // table (a transaction left open, a LOCK TABLE) longer than Ardelo waits.
    if (sqlState == "55P03" || sqlState == "57014")
        message = UserText::tr("The server \"%1\" is busy: another session holds this contact or the table. "
                               "Try again in a moment.")
                      .arg(m_label);
    // The server's "permission denied for table ..." says neither who is
    // refused nor what the administrator has to grant.
    if (sqlState == "42501")
        message = UserText::tr("The server \"%1\" refused this user the phone book's table (%2). Ask the server's "
                               "administrator to grant SELECT, INSERT, UPDATE and DELETE on \"Contatos\" to the "
                               "user (SELECT alone to read it)")
                      .arg(m_label, message);
    throw PgError(message, sqlState, fault == EngineFault::Gone ? lostFault : fault);
}

void Connection::sendWithNext(const QByteArray& command)
{
    m_sendWithNext.push_back(command);
}

// The commands to send first, the preparing of the statement when it is new
// and the statement itself, in one round trip (libpq's pipeline mode).
Result Connection::execPipelined(const QByteArray& name, const char* sqlToPrepare, const Params& params,
                                 EngineFault lostFault)
{
    std::vector<QByteArray> commands;
    commands.swap(m_sendWithNext);
    if (PQenterPipelineMode(m_conn) != 1)
        raise(nullptr, lostFault);
    const std::vector<const char*> values = params.pointers();
    bool sent = true;
    for (const QByteArray& command : commands)
        sent = sent && PQsendQueryParams(m_conn, command.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    if (sqlToPrepare != nullptr)
        sent = sent && PQsendPrepare(m_conn, name.constData(), sqlToPrepare, 0, nullptr) == 1;
    sent = sent && PQsendQueryPrepared(m_conn, name.constData(), params.size(), values.data(), nullptr, nullptr, 0) == 1;
    sent = sent && PQpipelineSync(m_conn) == 1;
    if (!sent) {
        PQexitPipelineMode(m_conn);
        raise(nullptr, lostFault);
    }
    // One result (and a null) per command sent, then the sync point. The
    // first failure is the one to report; those after it only say the
    // pipeline was aborted.
    const QDeadlineTimer deadline = answerDeadline();
    const std::size_t expected = commands.size() + (sqlToPrepare != nullptr ? 1 : 0) + 1;
    OwnedResult failure;
    OwnedResult answer;
    for (std::size_t i = 0; i < expected; ++i) {
        OwnedResult result(nextResult(deadline, lostFault));
        if (!result) {
            if (PQstatus(m_conn) == CONNECTION_BAD)
                break;
            continue;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok && !failure && status != PGRES_PIPELINE_ABORTED)
            failure = std::move(result);
        else if (ok && i + 1 == expected)
            answer = std::move(result);
        while (PGresult* rest = nextResult(deadline, lostFault))  // the null after each command's result
            PQclear(rest);
    }
    if (PQstatus(m_conn) != CONNECTION_BAD) {
        // The sync point's result.
        while (PGresult* result = nextResult(deadline, lostFault)) {
            const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
            PQclear(result);
            if (sync)
                break;
        }
        PQexitPipelineMode(m_conn);
    }
    if (failure || !answer || PQstatus(m_conn) == CONNECTION_BAD)
        raise(failure.release(), lostFault);
    if (sqlToPrepare != nullptr)
        m_prepared.emplace(std::string(sqlToPrepare), name);
    return Result(answer.release());
}

Result Connection::exec(const char* sql, const Params& params, EngineFault lostFault)
{
    auto prepared = m_prepared.find(std::string_view(sql));
    if (prepared == m_prepared.end()) {
        // A name of its own for every try: a try whose statement failed may
        // have prepared it all the same.
        const QByteArray name = "s" + QByteArray::number(++m_statementNames);
        return execPipelined(name, sql, params, lostFault);
    }
    if (!m_sendWithNext.empty())
        return execPipelined(prepared->second, nullptr, params, lostFault);
    const std::vector<const char*> values = params.pointers();
    if (PQsendQueryPrepared(m_conn, prepared->second.constData(), params.size(), values.data(), nullptr, nullptr, 0) != 1)
        raise(nullptr, lostFault);
    PGresult* result = lastResult(answerDeadline(), lostFault);
    const ExecStatusType status = result == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        raise(result, lostFault);
    return Result(result);
}

void Connection::execute(const char* sql)
{
    if (PQsendQuery(m_conn, sql) != 1)
        raise(nullptr);
    PGresult* result = lastResult(answerDeadline(), EngineFault::Gone);
    if (result == nullptr || PQresultStatus(result) != PGRES_COMMAND_OK)
        raise(result);
    PQclear(result);
}

Result Connection::query(const char* sql)
{
    if (PQsendQuery(m_conn, sql) != 1)
        raise(nullptr);
    PGresult* result = lastResult(answerDeadline(), EngineFault::Gone);
    if (result == nullptr || PQresultStatus(result) != PGRES_TUPLES_OK)
        raise(result);
    return Result(result);
}

void Connection::beginCopy(const char* copySql)
{
    if (PQsendQuery(m_conn, copySql) != 1)
        raise(nullptr);
    PGresult* result = lastResult(answerDeadline(), EngineFault::Gone);
    if (result == nullptr || PQresultStatus(result) != PGRES_COPY_IN)
        raise(result);
    PQclear(result);
}

void Connection::copyRow(const std::vector<QByteArray>& fields)
{
    QByteArray line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += fields[i];
    }
    line += '\n';
    if (PQputCopyData(m_conn, line.constData(), int(line.size())) != 1)
        raise(nullptr);
}

void Connection::endCopy()
{
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        raise(nullptr);
    PGresult* result = lastResult(answerDeadline(), EngineFault::Gone);
    if (result == nullptr || PQresultStatus(result) != PGRES_COMMAND_OK)
        raise(result);
    PQclear(result);
}

void Connection::abortCopy() noexcept
{
    if (PQputCopyEnd(m_conn, "abandoned by the client") != 1)
        return;
    try {
        PQclear(lastResult(answerDeadline(), EngineFault::Gone));
    } catch (...) {
        // Given up: the connection is closed, and the copy with it.
    }
}

QByteArray copyField(const QString& value, bool emptyIsNull)
{
    const QByteArray utf8 = withoutNul(value.toUtf8());
    if (utf8.isEmpty() && emptyIsNull)
        return QByteArrayLiteral("\\N");
    QByteArray escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool Connection::isLost() const
{
    return PQstatus(m_conn) != CONNECTION_OK;
}

int Connection::socket() const
{
    return PQsocket(m_conn);
}

int Connection::backendPid() const
{
    return PQbackendPID(m_conn);
}

int Connection::serverVersion() const
{
    return PQserverVersion(m_conn);
}

bool Connection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

std::vector<Notification> Connection::takeNotifications(bool* alive)
{
    const bool consumed = PQconsumeInput(m_conn) != 0 && PQstatus(m_conn) == CONNECTION_OK;
    if (alive != nullptr)
        *alive = consumed;
    return queuedNotifications();
}

std::vector<Notification> Connection::queuedNotifications()
{
    std::vector<Notification> heard;
    while (PGnotify* raw = PQnotifies(m_conn)) {
        const std::unique_ptr<PGnotify, PqFree> notify(raw);
        heard.push_back(Notification{notify->relname, notify->extra, notify->be_pid});
    }
    return heard;
}

// --- Transaction ---------------------------------------------------------------

Transaction::Transaction(Connection& connection, const char* begin)
    : m_connection(connection)
{
    m_connection.execute(begin);
    m_open = true;
}

Transaction::~Transaction()
{
    if (!m_open || m_connection.isLost())
        return;
    try {
        m_connection.execute("ROLLBACK");
    } catch (...) {
        // Lost: the server rolls back what the connection left open.
    }
}

void Transaction::commit()
{
    PGresult* result = PQsendQuery(m_connection.handle(), "COMMIT") == 1
        ? m_connection.lastResult(m_connection.answerDeadline(), EngineFault::OutcomeUnknown)
        : nullptr;
    m_open = false;
    if (result == nullptr || PQresultStatus(result) != PGRES_COMMAND_OK) {
        // The server may have written the commit before the connection went.
        if (PQstatus(m_connection.handle()) == CONNECTION_BAD) {
            PQclear(result);
            throw PgError(UserText::tr("Lost the connection to the server \"%1\" while committing: "
                                         "the change may or may not have been saved")
                              .arg(m_connection.label()),
                          "08007", EngineFault::OutcomeUnknown);
        }
        m_open = true;
        const QString message = oneLine(result == nullptr ? PQerrorMessage(m_connection.handle())
                                                          : PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        const QByteArray sqlState = result == nullptr ? QByteArray("58000") : QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        PQclear(result);
        throw PgError(message, sqlState, faultOf(sqlState));
    }
    // COMMIT of a transaction that failed earlier only rolls back.
    const bool rolledBack = qstrcmp(PQcmdStatus(result), "ROLLBACK") == 0;
    PQclear(result);
    if (rolledBack)
        throw PgError(UserText::tr("The transaction was rolled back by the server"), "25P02", EngineFault::Other);
}

namespace {

// libpq's parse errors quote the string, and with it any secret: every
// quoted part is left out.
QString withoutQuotes(const QString& cause)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"?"));
    return QString(cause).replace(quoted, QStringLiteral("\"…\""));
}

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ParsedOptions = std::unique_ptr<PQconninfoOption, OptionsFree>;

// The string's settings, as libpq reads them (keys and values of a URI
// percent-decoded); null when it cannot be read.
ParsedOptions parsed(const QString& conninfo, QString* cause)
{
    char* error = nullptr;
    ParsedOptions options(PQconninfoParse(conninfo.toUtf8().constData(), &error));
    if (!options && cause != nullptr)
        *cause = withoutQuotes(oneLine(error));
    PQfreemem(error);
    return options;
}

QString valueOf(const PQconninfoOption* options, const char* keyword)
{
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        if (qstrcmp(option->keyword, keyword) == 0 && option->val != nullptr)
            return QString::fromUtf8(option->val);
    return QString();
}

bool looksLikeConnectionString(const QString& text)
{
    return text.contains(QLatin1Char('=')) || text.startsWith(QLatin1String("postgresql://"))
        || text.startsWith(QLatin1String("postgres://"));
}

} // namespace

bool carriesPassword(const QString& conninfo)
{
    QString cause;
    const ParsedOptions options = parsed(conninfo, &cause);
    if (!options)
        throw PgError(UserText::tr("Invalid connection string: %1").arg(cause), "08001", EngineFault::Refused);
    // The passphrase of the client key is as secret as a password.
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option)
        if ((qstrcmp(option->keyword, "password") == 0 || qstrcmp(option->keyword, "sslpassword") == 0)
            && option->val != nullptr)
            return true;  // even an empty one: the string is meant to carry it
    // A database name that is itself a connection string is read as one.
    const QString database = valueOf(options.get(), "dbname");
    return looksLikeConnectionString(database) && database != conninfo && carriesPassword(database);
}

QString describeServer(const QString& conninfo)
{
    const ParsedOptions options = parsed(conninfo, nullptr);
    if (!options)
        return UserText::unreadableAddress();
    const QString user = valueOf(options.get(), "user");
    QString host = valueOf(options.get(), "host");
    if (host.isEmpty())
        host = valueOf(options.get(), "hostaddr");
    const QString port = valueOf(options.get(), "port");
    QString database = valueOf(options.get(), "dbname");
    if (looksLikeConnectionString(database))
        return database == conninfo ? UserText::unreadableAddress() : describeServer(database);
    QString label;
    if (!user.isEmpty())
        label += user + QLatin1Char('@');
    label += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty())
        label += QLatin1Char(':') + port;
    if (!database.isEmpty())
        label += QLatin1Char('/') + database;
    return label;
}

} // namespace ardelo::pg
