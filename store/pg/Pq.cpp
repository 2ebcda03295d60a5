#include "Pq.h"
#include "UserText.h"

#include <libpq-fe.h>

#include <memory>

namespace ardelo::pg {

namespace {

// libpq breaks its texts over lines (with tabs); a message box wants one.
QString oneLine(const char* text)
{
    return QString::fromUtf8(text == nullptr ? "" : text).simplified();
}

// The server's own words come last, in parentheses: they may end in a
// question ("... accepting connections on that socket?") that the period the
// message box adds must not follow.
QString cannotConnect(const QString& label, const QString& cause)
{
    return UserText::tr("Cannot connect to the server \"%1\": the connection failed (%2)").arg(label, cause);
}

QString cannotConnectWithoutMemory(const QString& label)
{
    return UserText::tr("Cannot connect to the server \"%1\": out of memory").arg(label);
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

// Our defaults come first so that the string's own settings win; a server
// that does not answer is given up after a while instead of hanging.
pg_conn* connectWith(const QString& conninfo, bool wait)
{
    const QByteArray info = conninfo.toUtf8();
    const char* const keywords[] = {"connect_timeout", "application_name", "client_encoding", "dbname", nullptr};
    const char* const values[] = {"10", "Ardelo", "UTF8", info.constData(), nullptr};
    return wait ? PQconnectdbParams(keywords, values, 1) : PQconnectStartParams(keywords, values, 1);
}

} // namespace

Connection::Connection(const QString& conninfo, const QString& label)
    : m_label(label)
{
    m_conn = connectWith(conninfo, true);
    if (m_conn == nullptr)
        throw PgError(cannotConnectWithoutMemory(m_label), "08001",
                      EngineFault::Unreachable);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString cause = oneLine(PQerrorMessage(m_conn));
        PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError(cannotConnect(m_label, cause), "08001",
                      EngineFault::Unreachable);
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

// --- PendingConnection ---------------------------------------------------------

PendingConnection::PendingConnection(const QString& conninfo, const QString& label)
    : m_conn(connectWith(conninfo, false))
    , m_label(label)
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
    return cannotConnect(m_label, oneLine(PQerrorMessage(m_conn)));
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

void Connection::raise(pg_result* result, EngineFault lostFault) const
{
    const std::unique_ptr<pg_result, decltype(&PQclear)> owned(result, &PQclear);
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        const QString cause = oneLine(PQerrorMessage(m_conn));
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
    throw PgError(message, sqlState, fault == EngineFault::Gone ? lostFault : fault);
}

void Connection::sendWithNext(const char* command)
{
    m_sendWithNext.push_back(command);
}

// The commands to send first, the preparing of the statement when it is new
// and the statement itself, in one round trip (libpq's pipeline mode).
Result Connection::execPipelined(const QByteArray& name, const char* sqlToPrepare, const Params& params,
                                 EngineFault lostFault)
{
    std::vector<const char*> commands;
    commands.swap(m_sendWithNext);
    if (PQenterPipelineMode(m_conn) != 1)
        raise(nullptr, lostFault);
    const std::vector<const char*> values = params.pointers();
    bool sent = true;
    for (const char* command : commands)
        sent = sent && PQsendQueryParams(m_conn, command, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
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
    const std::size_t expected = commands.size() + (sqlToPrepare != nullptr ? 1 : 0) + 1;
    PGresult* failure = nullptr;
    PGresult* answer = nullptr;
    for (std::size_t i = 0; i < expected; ++i) {
        PGresult* result = PQgetResult(m_conn);
        if (result == nullptr) {
            if (PQstatus(m_conn) == CONNECTION_BAD)
                break;
            continue;
        }
        const ExecStatusType status = PQresultStatus(result);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok && failure == nullptr && status != PGRES_PIPELINE_ABORTED)
            failure = result;
        else if (ok && i + 1 == expected)
            answer = result;
        else
            PQclear(result);
        while (PGresult* rest = PQgetResult(m_conn))  // the null after each command's result
            PQclear(rest);
    }
    if (PQstatus(m_conn) != CONNECTION_BAD) {
        // The sync point's result.
        while (PGresult* result = PQgetResult(m_conn)) {
            const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
            PQclear(result);
            if (sync)
                break;
        }
        PQexitPipelineMode(m_conn);
    }
    if (failure != nullptr || answer == nullptr || PQstatus(m_conn) == CONNECTION_BAD) {
        PQclear(answer);
        raise(failure, lostFault);
    }
    if (sqlToPrepare != nullptr)
        m_prepared.emplace(std::string(sqlToPrepare), name);
    return Result(answer);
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
    PGresult* result = PQexecPrepared(m_conn, prepared->second.constData(), params.size(), values.data(), nullptr,
                                      nullptr, 0);
    const ExecStatusType status = result == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        raise(result, lostFault);
    return Result(result);
}

void Connection::execute(const char* sql)
{
    PGresult* result = PQexec(m_conn, sql);
    if (result == nullptr || PQresultStatus(result) != PGRES_COMMAND_OK)
        raise(result);
    PQclear(result);
}

void Connection::beginCopy(const char* copySql)
{
    PGresult* result = PQexec(m_conn, copySql);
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
    PGresult* result = PQgetResult(m_conn);
    const bool copied = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!copied) {
        while (PGresult* rest = PQgetResult(m_conn))
            PQclear(rest);
        raise(result);
    }
    PQclear(result);
    while (PGresult* rest = PQgetResult(m_conn))
        PQclear(rest);
}

void Connection::abortCopy() noexcept
{
    if (PQputCopyEnd(m_conn, "abandoned by the client") != 1)
        return;
    while (PGresult* rest = PQgetResult(m_conn))
        PQclear(rest);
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
    PQclear(PQexec(m_connection.handle(), "ROLLBACK"));
}

void Transaction::commit()
{
    PGresult* result = PQexec(m_connection.handle(), "COMMIT");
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

bool carriesPassword(const QString& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (options == nullptr) {
        const QString cause = oneLine(error);
        PQfreemem(error);
        throw PgError(UserText::tr("Invalid connection string: %1").arg(cause), "08001",
                      EngineFault::Refused);
    }
    bool password = false;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        if (qstrcmp(option->keyword, "password") == 0 && option->val != nullptr)
            password = true;
    PQconninfoFree(options);
    return password;
}

} // namespace ardelo::pg
