#include "PgEngine.h"

#include "engine/Error.h"
#include "engine/FieldSql.h"
#include "engine/KeyRange.h"
#include "PgSchema.h"
#include "Pq.h"
#include "Redialer.h"
#include "table/NameKey.h"
#include "engine/UserText.h"

#include <QMetaObject>
#include <QScopedValueRollback>

#include <string>
#include <utility>

namespace ardelo::pg {

namespace {

// The list's rows, and whole contacts; both begin with ID, Nome, NomeChave.
#define ASCENDING " ORDER BY \"NomeChave\", \"ID\" LIMIT "
#define DESCENDING " ORDER BY \"NomeChave\" DESC, \"ID\" DESC LIMIT "
constexpr int kKeyColumn = 2;
constexpr int kFirstDetailColumn = 3;
static_assert(kNomeField + 1 == kKeyColumn, "the key column follows ID and Nome");

std::string viewColumns()
{
    return fieldsql::columns(kIdField, kNomeField + 1, "\"") + ", \"NomeChave\"";
}

std::string contactColumns()
{
    return viewColumns() + ", " + fieldsql::columns(kNomeField + 1, "\"");
}

// The fields after ID, each spelled by `spell` from its quoted column.
template <typename Spell>
std::string valueFields(Spell spell)
{
    return fieldsql::eachField(kNomeField, kContactFieldCount,
                               [&spell](const FieldDef& field) { return spell(fieldsql::quoted(field.name)); });
}

// A step is one index seek: the row comparison is an index condition on
// (NomeChave, ID), so its cost does not grow with a run of equal names.
struct StepSql {
    fieldsql::Statement first;
    fieldsql::Statement after;
    fieldsql::Statement last;
    fieldsql::Statement before;
};

StepSql stepSql(const std::string& columns)
{
    const std::string select = "SELECT " + columns + " FROM \"Contatos\"";
    return StepSql{select + ASCENDING "$1",
                   select + " WHERE (\"NomeChave\", \"ID\") > ($1, $2)" ASCENDING "$3",
                   select + DESCENDING "$1",
                   select + " WHERE (\"NomeChave\", \"ID\") < ($1, $2)" DESCENDING "$3"};
}

const StepSql kViewSteps = stepSql(viewColumns());
const StepSql kContactSteps = stepSql(contactColumns());

const fieldsql::Statement kById = "SELECT " + contactColumns() + " FROM \"Contatos\" WHERE \"ID\" = $1";
const fieldsql::Statement kPrefix =
    "SELECT " + viewColumns() + " FROM \"Contatos\" WHERE \"NomeChave\" >= $1 AND \"NomeChave\" < $2" ASCENDING "1";
const fieldsql::Statement kPrefixUnbounded =
    "SELECT " + viewColumns() + " FROM \"Contatos\" WHERE \"NomeChave\" >= $1" ASCENDING "1";
constexpr const char* kAny = "SELECT 1 FROM \"Contatos\" LIMIT 1";
// Whether the role may change the table, in a statement that fails when
// the table lacks one of the columns.
// Also the table's oid (two phone books may share a database in two
// schemas), the backend's own process id (a pooler answers in its stead at
// connecting) and the database's encoding.
const fieldsql::Statement kMayWrite =
    "SELECT has_table_privilege('\"Contatos\"', 'INSERT') AND has_table_privilege('\"Contatos\"', 'UPDATE') "
    "AND has_table_privilege('\"Contatos\"', 'DELETE') AND current_setting('transaction_read_only') = 'off', "
    "'\"Contatos\"'::regclass::oid, pg_backend_pid(), current_setting('server_encoding') "
    "FROM (SELECT " + fieldsql::columns(kIdField, "\"") + ", \"NomeChave\", "
    "\"Ficha\" FROM \"Contatos\" LIMIT 0) AS \"Colunas\" RIGHT JOIN (VALUES (1)) AS \"Uma\" (\"Linha\") ON true";

// Inserts carry the client's token: a retry (of a pending record whose
// first write had an unknown outcome, perhaps changed since) writes over
// the contact the first try stored instead of adding it again.
const fieldsql::Statement kInsert = "INSERT INTO \"Contatos\" (" + fieldsql::columns(kNomeField, "\"")
    + ", \"NomeChave\", \"Ficha\") VALUES (" + fieldsql::parameters('$', 1, kContactFieldCount + 1)
    + ") ON CONFLICT (\"Ficha\") DO UPDATE SET "
    + valueFields([](const std::string& column) { return column + " = EXCLUDED." + column; })
    + ", \"NomeChave\" = EXCLUDED.\"NomeChave\" RETURNING \"ID\", \"NomeChave\"";
// Written only while the row holds what was read under the lock, or what an
// earlier try of this update wrote when its outcome was unknown (else the
// new values themselves: nothing is lost over an equal row). Empty texts and
// NULL are alike. Its parameters: the new values, the key, the ID, the
// values read, the values tried before.
std::string updateSql()
{
    constexpr int values = kContactFieldCount - 1;
    const std::string stored = "(" + valueFields([](const std::string& column) { return "coalesce(" + column + ", '')"; }) + ")";
    int parameter = 0;
    return "UPDATE \"Contatos\" SET "
        + valueFields([&parameter](const std::string& column) { return column + " = $" + std::to_string(++parameter); })
        + ", \"NomeChave\" = $" + std::to_string(values + 1) + " WHERE \"ID\" = $" + std::to_string(values + 2) + " AND ("
        + stored + " = (" + fieldsql::parameters('$', values + 3, values) + ") OR " + stored + " = ("
        + fieldsql::parameters('$', 2 * values + 3, values) + ")) RETURNING \"ID\", \"NomeChave\"";
}
const fieldsql::Statement kUpdate = updateSql();
constexpr const char* kExists = "SELECT 1 FROM \"Contatos\" WHERE \"ID\" = $1";
constexpr const char* kDelete = "DELETE FROM \"Contatos\" WHERE \"ID\" = $1";
// Record locks: two-key advisory locks, the first key naming Ardelo's
// contacts and the table (Ardelo's constant mixed with the table's oid), so
// that other users of the database, and another phone book in another
// schema, do not collide with them.
constexpr const char* kTryLock = "SELECT pg_try_advisory_lock($1::integer, $2::integer)";
constexpr const char* kUnlock = "SELECT pg_advisory_unlock($1::integer, $2::integer)";
constexpr quint32 kArdeloLocks = 1098015845;
constexpr const char* kListen = "LISTEN ardelo_contatos";

OrderPosition positionOf(const Result& result, int row)
{
    return OrderPosition{false, result.utf8(row, kKeyColumn), result.integer(row, 0)};
}

ListedContact listed(const Result& result, int row)
{
    return ListedContact{positionOf(result, row), result.text(row, 1)};
}

StoredContact stored(const Result& result, int row)
{
    StoredContact contact;
    contact.at = positionOf(result, row);
    contact.values[0] = QString::number(contact.at.id);
    contact.values[1] = result.text(row, 1);
    for (int field = 2; field < kContactFieldCount; ++field)
        contact.values[field] = result.text(row, kFirstDetailColumn + field - 2);
    return contact;
}

template <typename Row, typename Read>
std::vector<Row> rowsFrom(Connection& connection, const char* fromStart, const char* fromPlace,
                          const OrderPosition* from, int count, Read read)
{
    std::vector<Row> rows;
    if (count <= 0)
        return rows;
    const Result result = from == nullptr
        ? connection.exec(fromStart, Params().integer(count))
        : connection.exec(fromPlace, Params().utf8(from->key).integer(from->id).integer(count));
    rows.reserve(result.rows());
    for (int row = 0; row < result.rows(); ++row)
        rows.push_back(read(result, row));
    return rows;
}

// Every statement sees what was committed before it. A snapshot over the
// reads of one operation would cost a BEGIN and a COMMIT on the server for
// each (a move is one read): instead the view may, for a moment, mix what
// two reads saw when another client commits between them, and that
// client's notification then reads the view again.
class NoSnapshot final : public ContactEngine::Snapshot {};

qint64 sessionOf(Connection& connection)
{
    return connection.query("SELECT pg_backend_pid()").integer(0, 0);
}

PgError transactionPooling()
{
    return PgError(UserText::tr("the server is reached through a connection pooler that changes sessions between "
                                "transactions (pgbouncer's transaction or statement mode). Ardelo needs a session of "
                                "its own while it runs: use session mode (pool_mode = session) or connect it to the "
                                "server directly."),
                          "0A000", EngineFault::Refused);
}

// A pooler answered the connection in the server's stead. Ardelo needs one
// server session for as long as it runs (its record locks, prepared
// statements and LISTEN live there): a pool that hands sessions out per
// transaction (pgbouncer's transaction or statement pooling) shows as a
// client's session changing between two of its transactions, once another
// client's transaction ended after (then before) its own, whichever of its
// idle sessions the pool hands out first.
void tellSessionsApart(Connection& one, Connection& other);

void refuseTransactionPooling(const QString& conninfo, const QString& label, const WaitPolicy& policy,
                              int connectMs)
{
    const std::unique_ptr<Connection> one = Connection::connectWaiting(conninfo, label, policy, connectMs);
    const std::unique_ptr<Connection> other = Connection::connectWaiting(conninfo, label, policy, connectMs);
    // Statement pooling refuses the transactions themselves (and closes the
    // connection): that, too, is a pool that keeps no session.
    try {
        tellSessionsApart(*one, *other);
    } catch (const PgError&) {
        throw transactionPooling();
    }
}

void tellSessionsApart(Connection& one, Connection& other)
{
    for (const bool oneEndsFirst : {true, false}) {
        std::optional<Transaction> inOne(std::in_place, one);
        const qint64 session = sessionOf(one);
        std::optional<Transaction> inOther(std::in_place, other);
        const qint64 otherSession = sessionOf(other);
        if (oneEndsFirst) {
            inOne->commit();
            inOther->commit();
        } else {
            inOther->commit();
            inOne->commit();
        }
        if (session == otherSession || sessionOf(one) != session)
            throw transactionPooling();
    }
}


bool unstorable(const PgError& error)
{
    return error.sqlState() == "22P05" || error.sqlState() == "22021";
}

} // namespace

// A database whose encoding is not UTF-8 cannot hold every letter a name
// may have: what it cannot hold is never found, and is refused in a write.
[[noreturn]] void PgEngine::refuseUnstorable(const PgError& error) const
{
    if (!unstorable(error))
        throw error;
    throw PgError(UserText::tr("The database of the server \"%1\" uses the encoding %2, which cannot hold one of "
                               "the letters typed; the contact stays on the screen. Take that letter out, or move the "
                               "phone book to a UTF-8 database.")
                      .arg(m_label, m_encoding),
                  error.sqlState(), EngineFault::Refused);
}

PgEngine::PgEngine(QString conninfo, QString tableObject, Opening opening, ServerTimeouts timeouts)
    : m_conninfo(std::move(conninfo))
    , m_label(describeServer(m_conninfo))
    , m_tableObject(std::move(tableObject))
    , m_timeouts(timeouts)
    , m_redialer(std::make_unique<Redialer>(m_conninfo, [this](std::unique_ptr<Connection> fresh) {
        reconnectedInBackground(std::move(fresh));
    }))
{
    if (carriesPassword(m_conninfo))
        throw PgError(UserText::passwordInConnectionString(),
                      "28P01", EngineFault::Refused);
    if (opening == Opening::Checked)
        verify();
}

PgEngine::~PgEngine()
{
    m_redialer.reset();
    dropConnection();
}

void PgEngine::verify()
{
    const FailureWatch watch(*this);
    Connection& live = connection();
    try {
        const Result answer = live.exec(kMayWrite);
        m_readOnly = !answer.boolean(0, 0);
        m_lockClass = int(kArdeloLocks ^ quint32(answer.integer(0, 1)));
        m_encoding = answer.text(0, 3);
        if (answer.integer(0, 2) != live.backendPid())
            refuseTransactionPooling(m_conninfo, m_label, waitPolicy(), m_timeouts.connectMs);
    } catch (const PgError& error) {
        // Another session's prepared statement (or none where this one
        // prepared it): a pooler that hands sessions out per transaction.
        const bool pooled = error.sqlState() == "42P05" || error.sqlState() == "26000";
        const PgError& cause = pooled ? transactionPooling() : error;
        throw PgError(UserText::tr("Cannot open the phone book on the server \"%1\": %2").arg(m_label, cause.message()),
                      cause.sqlState(), cause.fault());
    }
}

WaitPolicy PgEngine::waitPolicy() const
{
    WaitPolicy policy;
    policy.answerMs = m_timeouts.answerMs;
    policy.keepEventsFlowing = m_timeouts.keepEventsFlowing;
    policy.longWait = [this](bool waiting) {
        if (m_waitListener)
            m_waitListener(waiting);
    };
    return policy;
}

PgEngine::FailureWatch::FailureWatch(PgEngine& store)
    : m_store(store)
    , m_exceptions(std::uncaught_exceptions())
{
    m_store.operationBegins();
}

PgEngine::FailureWatch::~FailureWatch()
{
    m_store.operationEnds(std::uncaught_exceptions() > m_exceptions);
}

void PgEngine::operationBegins()
{
    // Asked from the event loop while an operation waits for the server
    // (a window closed meanwhile): the table is in the middle of that one.
    if (isWaiting())
        throw PgError(UserText::tr("Ardelo is still waiting for the server \"%1\" to answer; try again in a moment.")
                          .arg(m_label),
                      "55000", EngineFault::Busy);
    ++m_depth;
    if (m_notifier)
        m_notifier->setEnabled(false);  // the operation reads the socket itself
}

void PgEngine::operationEnds(bool failed) noexcept
{
    if (--m_depth > 0)
        return;
    if (failed)
        connectionLostByOperation();
    if (m_connection && !m_connection->isLost()) {
        if (m_notifier)
            m_notifier->setEnabled(true);
        for (const qint64 id : std::exchange(m_unlockAfter, {}))
            unlock(id);
    }
    if (std::exchange(m_tellAfterOperation, false))
        tellListenerLater();
}

Connection& PgEngine::connection()
{
    if (m_connection && !m_connection->isLost())
        return *m_connection;
    m_redialer->stop();
    dropConnection();
    const bool missedChanges = m_missedChanges;
    try {
        const QScopedValueRollback<bool> connecting(m_connecting, true);
        install(Connection::connectWaiting(m_conninfo, m_label, waitPolicy(), m_timeouts.connectMs), false);
    } catch (const PgError&) {
        // The operation fails with the cause; meanwhile the store keeps
        // trying, so that an idle window hears changes again.
        if (missedChanges)
            m_redialer->start();
        throw;
    }
    if (missedChanges)
        tellListenerLater();
    return *m_connection;
}

void PgEngine::install(std::unique_ptr<Connection> fresh, bool listenNow)
{
    fresh->setWaitPolicy(waitPolicy());
    // A commit returns once the server has it on disk, whatever the
    // server's or the role's defaults say.
    fresh->sendWithNext("SET synchronous_commit TO on");
    // A row or table another session holds fails the statement after a
    // while (busy, try again) instead of waiting as long as it is held.
    fresh->sendWithNext("SET lock_timeout TO " + QByteArray::number(m_timeouts.lockMs));
    fresh->sendWithNext("SET statement_timeout TO " + QByteArray::number(m_timeouts.statementMs));
    // The server, too, ends this session soon after its client is gone
    // half-way (its packets lost), and with it the record locks it holds.
    fresh->sendWithNext("SET tcp_keepalives_idle TO 10");
    fresh->sendWithNext("SET tcp_keepalives_interval TO 3");
    fresh->sendWithNext("SET tcp_keepalives_count TO 3");
    if (fresh->serverVersion() >= 120000)
        fresh->sendWithNext("SET tcp_user_timeout TO 10000");
    // Every statement here finds its rows through an index by its
    // parameters, and the generic plan is that index scan. Left to choose,
    // the server plans most of them afresh at each execution (a parameter
    // LIMIT makes the generic plan look dear), and that planning cost more
    // than the statement itself and grew with the table.
    if (fresh->serverVersion() >= 120000)
        fresh->sendWithNext("SET plan_cache_mode TO force_generic_plan");
    if (listenNow)
        fresh->execute(kListen);
    else
        fresh->sendWithNext(kListen);
    m_connection = std::move(fresh);
    m_missedChanges = false;
    m_notifier = std::make_unique<QSocketNotifier>(m_connection->socket(), QSocketNotifier::Read);
    m_notifier->setEnabled(m_depth == 0);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &m_context, [this] { readNotifications(); });
}

void PgEngine::dropConnection() noexcept
{
    m_notifier.reset();  // before its socket closes
    if (m_connection)
        m_missedChanges = true;
    m_connection.reset();
    m_lostLocks.insert(m_locked.begin(), m_locked.end());
    m_locked.clear();
}

void PgEngine::readNotifications() noexcept
{
    if (!m_connection)
        return;
    bool alive = true;
    const std::vector<Notification> heard = m_connection->takeNotifications(&alive);
    if (!alive) {
        // The server went away (or restarted). Out of the notifier's own
        // signal, which must not delete it.
        m_notifier->setEnabled(false);
        QMetaObject::invokeMethod(&m_context, [this] { connectionLostWhileIdle(); }, Qt::QueuedConnection);
        return;
    }
    const int ownPid = m_connection->backendPid();
    bool foreign = false;
    for (const Notification& notification : heard)
        foreign = foreign || notification.senderPid != ownPid;
    if (foreign)
        tellListener();
}

void PgEngine::connectionLostByOperation() noexcept
{
    if (!m_connection || !m_connection->isLost())
        return;
    // libpq closed the socket: nothing more to watch on it.
    if (m_notifier)
        m_notifier->setEnabled(false);
    QMetaObject::invokeMethod(&m_context, [this] { connectionLostWhileIdle(); }, Qt::QueuedConnection);
}

void PgEngine::connectionLostWhileIdle() noexcept
{
    if (m_depth > 0)
        return;  // the operation under way meets the loss, and says so
    if (m_connection && !m_connection->isLost() && m_notifier && m_notifier->isEnabled())
        return;  // an operation connected again meanwhile
    dropConnection();
    m_redialer->start();
}

// Nothing pending is touched: a pending record lives in the table, and a
// write whose outcome was unknown is still known as such here. Locks held
// before the loss are taken again now, so that no other computer starts
// editing those contacts meanwhile; one taken by another computer already
// stays lost, and its write is refused as locked.
void PgEngine::reconnectedInBackground(std::unique_ptr<Connection> fresh) noexcept
{
    if ((m_connection && !m_connection->isLost()) || m_depth > 0)
        return;
    try {
        const FailureWatch watch(*this);
        dropConnection();
        install(std::move(fresh), true);
        const std::set<qint64> lost = m_lostLocks;
        for (const qint64 id : lost)
            lockHere(id);
    } catch (...) {
        // Lost again at once: try again later, not at once.
        dropConnection();
        m_redialer->retryLater();
        return;
    }
    tellListener();
}

void PgEngine::tellListener() noexcept
{
    if (!m_listener)
        return;
    if (m_depth > 0) {
        m_tellAfterOperation = true;
        return;
    }
    try {
        m_listener();
    } catch (...) {
        // A refresh nobody asked for fails quietly; the next operation
        // meets the same cause and reports it.
    }
}

void PgEngine::tellListenerLater() noexcept
{
    QMetaObject::invokeMethod(&m_context, [this] { tellListener(); }, Qt::QueuedConnection);
}

void PgEngine::passOnHeard() noexcept
{
    if (!m_connection || m_connection->inTransaction())
        return;
    const int ownPid = m_connection->backendPid();
    bool foreign = false;
    for (const Notification& notification : m_connection->queuedNotifications())
        foreign = foreign || notification.senderPid != ownPid;
    if (foreign)
        tellListenerLater();
}

std::vector<ListedContact> PgEngine::after(const OrderPosition* from, int count)
{
    const FailureWatch watch(*this);
    auto rows = rowsFrom<ListedContact>(connection(), kViewSteps.first, kViewSteps.after, from, count, listed);
    passOnHeard();
    return rows;
}

std::vector<ListedContact> PgEngine::before(const OrderPosition* from, int count)
{
    const FailureWatch watch(*this);
    auto rows = rowsFrom<ListedContact>(connection(), kViewSteps.last, kViewSteps.before, from, count, listed);
    passOnHeard();
    return rows;
}

std::optional<StoredContact> PgEngine::nextTo(const OrderPosition& from, bool forward)
{
    const FailureWatch watch(*this);
    std::vector<StoredContact> next = forward
        ? rowsFrom<StoredContact>(connection(), kContactSteps.first, kContactSteps.after, &from, 1, stored)
        : rowsFrom<StoredContact>(connection(), kContactSteps.last, kContactSteps.before, &from, 1, stored);
    passOnHeard();
    if (next.empty())
        return std::nullopt;
    return std::move(next.front());
}

std::optional<StoredContact> PgEngine::at(const OrderPosition& position)
{
    // The primary key finds it as fast as its place would, renamed or not.
    return byId(position.id);
}

std::optional<StoredContact> PgEngine::byId(qint64 id)
{
    const FailureWatch watch(*this);
    const Result result = connection().exec(kById, Params().integer(id));
    passOnHeard();
    if (result.rows() == 0)
        return std::nullopt;
    return stored(result, 0);
}

std::optional<ListedContact> PgEngine::firstWithKeyPrefix(const QByteArray& keyPrefix)
{
    const FailureWatch watch(*this);
    if (keyPrefix.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> upper = prefixUpperBound(keyPrefix);
    std::optional<Result> found;
    try {
        found.emplace(upper ? connection().exec(kPrefix, Params().utf8(keyPrefix).utf8(*upper))
                            : connection().exec(kPrefixUnbounded, Params().utf8(keyPrefix)));
    } catch (const PgError& error) {
        if (unstorable(error))
            return std::nullopt;  // no name holds a letter the database cannot
        throw;
    }
    const Result& result = *found;
    passOnHeard();
    if (result.rows() == 0)
        return std::nullopt;
    return listed(result, 0);
}

bool PgEngine::isEmpty()
{
    const FailureWatch watch(*this);
    const bool empty = connection().exec(kAny).rows() == 0;
    passOnHeard();
    return empty;
}

OrderPosition PgEngine::insert(const ContactValues& values, const QByteArray& key, const QByteArray& token,
                                     const std::function<void(qint64)>& readBack)
{
    const FailureWatch watch(*this);
    Connection& live = connection();
    Params params;
    for (int field = 1; field < kContactFieldCount; ++field)
        params.text(values[field]);
    params.utf8(key);
    if (token.isEmpty())
        params.null();
    else
        params.utf8(token);
    try {
        const Result inserted = live.exec(kInsert, params, EngineFault::OutcomeUnknown);
        const OrderPosition at{false, inserted.utf8(0, 1), inserted.integer(0, 0)};
        if (readBack)
            readBack(at.id);
        passOnHeard();
        return at;
    } catch (const PgError& error) {
        // The identity ran out of 32-bit numbers.
        if (error.sqlState() == "2200H")
            throw DatabaseError(QStringLiteral("%1: %2").arg(m_tableObject, UserText::noMoreContactNumbers()));
        refuseUnstorable(error);
    }
}

UpdateResult PgEngine::update(qint64 id, const ContactValues& read, const ContactValues& values)
{
    const FailureWatch watch(*this);
    Connection& live = connection();
    // The lock went with a lost connection: take it again before writing.
    if (m_lostLocks.count(id) != 0) {
        if (!lockHere(id))
            throw PgError(UserText::recordLocked(), "55P03", EngineFault::Busy);
        m_lostLocks.erase(id);
    }
    Params params;
    for (int field = 1; field < kContactFieldCount; ++field)
        params.text(values[field]);
    params.utf8(foldedKey(values[kNomeField]).toUtf8()).integer(id);
    for (int field = 1; field < kContactFieldCount; ++field)
        params.utf8(read[field].toUtf8());
    const auto uncertain = m_uncertainUpdates.find(id);
    const ContactValues& triedBefore = uncertain != m_uncertainUpdates.end() ? uncertain->second : values;
    for (int field = 1; field < kContactFieldCount; ++field)
        params.utf8(triedBefore[field].toUtf8());
    std::optional<Result> tried;
    try {
        tried.emplace(live.exec(kUpdate, params, EngineFault::OutcomeUnknown));
    } catch (const PgError& error) {
        if (error.fault() == EngineFault::OutcomeUnknown)
            m_uncertainUpdates[id] = values;
        refuseUnstorable(error);
    }
    m_uncertainUpdates.erase(id);
    const Result& written = *tried;
    UpdateResult result;
    if (written.rows() == 1) {
        result.at = OrderPosition{false, written.utf8(0, 1), written.integer(0, 0)};
    } else {
        result.outcome = live.exec(kExists, Params().integer(id)).rows() == 0 ? UpdateOutcome::Gone
                                                                              : UpdateOutcome::ChangedMeanwhile;
    }
    passOnHeard();
    return result;
}

void PgEngine::remove(qint64 id, const std::function<void()>&)
{
    // The delete commits on its own: the table reads what it shows after it.
    const FailureWatch watch(*this);
    connection().exec(kDelete, Params().integer(id), EngineFault::OutcomeUnknown);
    passOnHeard();
}

bool PgEngine::tryLock(qint64 id)
{
    if (m_locked.count(id) != 0)
        return true;  // never twice: advisory locks stack
    const FailureWatch watch(*this);
    return lockHere(id);
}

bool PgEngine::lockHere(qint64 id)
{
    if (m_locked.count(id) != 0)
        return true;
    if (!connection().exec(kTryLock, Params().integer(m_lockClass).integer(id)).boolean(0, 0))
        return false;
    m_locked.insert(id);
    m_lostLocks.erase(id);
    return true;
}

void PgEngine::unlock(qint64 id) noexcept
{
    m_lostLocks.erase(id);
    if (m_locked.count(id) == 0 || !m_connection || m_connection->isLost()) {
        m_locked.erase(id);
        return;
    }
    if (m_depth > 0) {
        m_unlockAfter.push_back(id);  // after the operation under way
        return;
    }
    m_locked.erase(id);
    try {
        const FailureWatch watch(*this);
        m_connection->exec(kUnlock, Params().integer(m_lockClass).integer(id));
    } catch (...) {
        // The connection went meanwhile, and the lock with it.
    }
}

std::unique_ptr<ContactEngine::Snapshot> PgEngine::snapshot()
{
    return std::make_unique<NoSnapshot>();
}

void PgEngine::setChangeListener(std::function<void()> listener)
{
    m_listener = std::move(listener);
}

void PgEngine::setWaitListener(std::function<void(bool)> listener)
{
    m_waitListener = std::move(listener);
}

} // namespace ardelo::pg
