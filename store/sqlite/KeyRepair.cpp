// The repair of folded keys left stale by other clients (see
// PhoneBookFormat.h).

#include "engine/Error.h"
#include "PhoneBookFormat.h"
#include "Schema.h"
#include "Sqlite.h"

#include <QByteArray>

#include <sqlite3.h>

#include <limits>
#include <optional>
#include <vector>

namespace ardelo::schema {

namespace {

// Rows re-keyed per transaction: large enough that the commits cost little
// beside the updates, small enough that an interruption loses little and
// the progress moves often.
constexpr qint64 kBatchRows = 20000;
// From this many rows to re-key, and when they are at least an eighth of
// the table, building the order index once is cheaper than keeping it up
// to date row by row (each update lands on a random page of the index).
constexpr qint64 kBulkRows = 10000;
constexpr qint64 kBulkShare = 8;
// Building the index takes about a quarter of the time of setting the
// keys of as many rows: its share of the progress, in rows, is a quarter of
// the table. The progress handler is called every kInstructionsPerTick
// engine instructions while it is built; the table's scan costs about 12
// per row, about half of the building, so 96 per unit of its share.
constexpr qint64 kIndexShareDivisor = 4;
constexpr int kInstructionsPerTick = 100000;
constexpr qint64 kIndexInstructionsPerUnit = 96;

qint64 scalar(sqlite::Connection& connection, const char* sql)
{
    sqlite::Query query = connection.query(sql);
    return query.step() ? query.integer(0) : 0;
}

std::optional<QByteArray> storedOrderIndexSql(sqlite::Connection& connection)
{
    sqlite::Query query = connection.query(
        "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = 'ContatosOrdem' COLLATE NOCASE");
    if (!query.step())
        return std::nullopt;
    return query.utf8(0);
}

// While alive, the connection waits for no other writer; its own busy
// timeout comes back with restore() or at the end.
class NoBusyWait {
public:
    explicit NoBusyWait(sqlite::Connection& connection)
        : m_db(connection.handle()), m_timeoutMs(int(scalar(connection, "PRAGMA busy_timeout")))
    {
        sqlite3_busy_timeout(m_db, 0);
    }
    ~NoBusyWait() { restore(); }
    NoBusyWait(const NoBusyWait&) = delete;
    NoBusyWait& operator=(const NoBusyWait&) = delete;

    void restore() { sqlite3_busy_timeout(m_db, m_timeoutMs); }

private:
    sqlite3* m_db;
    int m_timeoutMs;
};

// Tells the progress while the order index is built, one statement that
// would otherwise say nothing for seconds.
class IndexBuildProgress {
public:
    // Tells nothing when `progress` is null.
    IndexBuildProgress(sqlite::Connection& connection, const RepairProgress* progress, qint64 done, qint64 share,
                       qint64 total)
        : m_db(connection.handle()), m_progress(progress), m_done(done), m_share(share), m_total(total)
    {
        if (m_progress != nullptr)
            sqlite3_progress_handler(m_db, kInstructionsPerTick, &IndexBuildProgress::tick, this);
    }
    ~IndexBuildProgress() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    IndexBuildProgress(const IndexBuildProgress&) = delete;
    IndexBuildProgress& operator=(const IndexBuildProgress&) = delete;

private:
    static int tick(void* self)
    {
        auto* me = static_cast<IndexBuildProgress*>(self);
        me->m_instructions += kInstructionsPerTick;
        const qint64 built = std::min(me->m_share - 1, me->m_instructions / kIndexInstructionsPerUnit);
        (*me->m_progress)(me->m_done + built, me->m_total);
        return 0;  // never interrupts
    }

    sqlite3* m_db;
    const RepairProgress* m_progress;
    qint64 m_done;
    qint64 m_share;
    qint64 m_total;
    qint64 m_instructions = 0;
};

struct Stale {
    qint64 id;
    QString nome;
};

// The next rows to re-key after `lastId`, in ID order.
std::vector<Stale> nextBatch(sqlite::Connection& connection, qint64 lastId)
{
    std::vector<Stale> batch;
    sqlite::Query query = connection.query(
        "SELECT r.ID, c.Nome FROM ContatosReindexar r LEFT JOIN Contatos c ON c.ID = r.ID "
        "WHERE r.ID > ?1 ORDER BY r.ID LIMIT ?2");
    query.bind(1, lastId).bind(2, kBatchRows);
    while (query.step())
        batch.push_back(Stale{query.integer(0), query.text(1)});
    return batch;
}

bool listedAfter(sqlite::Connection& connection, qint64 lastId)
{
    sqlite::Query query = connection.query("SELECT 1 FROM ContatosReindexar WHERE ID > ?1 LIMIT 1");
    query.bind(1, lastId);
    return query.step();
}

void rekey(sqlite::Connection& connection, const std::vector<Stale>& batch)
{
    for (const Stale& stale : batch) {
        // Sets only NomeChave, so the rename trigger does not fire.
        sqlite::Query update = connection.query("UPDATE Contatos SET NomeChave = ?1 WHERE ID = ?2");
        update.bindText(1, foldedKey(stale.nome).toUtf8()).bind(2, stale.id).run();
    }
    // The batch holds every listed row in its range of IDs.
    sqlite::Query done = connection.query("DELETE FROM ContatosReindexar WHERE ID BETWEEN ?1 AND ?2");
    done.bind(1, batch.front().id).bind(2, batch.back().id).run();
}

} // namespace

bool orderIndexMissing(sqlite::Connection& connection)
{
    return !storedOrderIndexSql(connection);
}

bool needsRepair(sqlite::Connection& connection)
{
    sqlite::Query query = connection.query("SELECT 1 FROM ContatosReindexar LIMIT 1");
    return query.step();
}

// While alive, the write-ahead log is copied back into the file after
// each batch (each page is written by one batch only, the rows going in ID
// order, so this copies no more than one checkpoint at the end would), and
// at the end emptied and cut back: a large repair needs little more disk
// than the phone book itself, and leaves no large log behind.
class LogKeptSmall {
public:
    explicit LogKeptSmall(sqlite::Connection& connection) : m_connection(connection) {}
    ~LogKeptSmall()
    {
        // Never waits for a reader: one still reading keeps the log for
        // the next checkpoint.
        sqlite3* db = m_connection.handle();
        const int timeoutMs = int(scalar(m_connection, "PRAGMA busy_timeout"));
        sqlite3_busy_timeout(db, 0);
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_busy_timeout(db, timeoutMs);
    }
    LogKeptSmall(const LogKeptSmall&) = delete;
    LogKeptSmall& operator=(const LogKeptSmall&) = delete;

    void batchDone() { sqlite3_wal_checkpoint_v2(m_connection.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); }

private:
    sqlite::Connection& m_connection;
};

void repairKeys(sqlite::Connection& connection, const RepairProgress& progress)
{
    LogKeptSmall log(connection);
    NoBusyWait noWait(connection);
    std::optional<sqlite::Transaction> transaction(std::in_place, connection);
    noWait.restore();

    const qint64 listed = scalar(connection, "SELECT count(*) FROM ContatosReindexar");
    std::optional<QByteArray> indexSql = storedOrderIndexSql(connection);
    bool bulk = !indexSql;  // an interrupted repair of many left it dropped
    if (!bulk && listed >= kBulkRows)
        bulk = listed * kBulkShare >= scalar(connection, "SELECT count(*) FROM Contatos");
    const qint64 indexShare =
        bulk ? std::max<qint64>(1, scalar(connection, "SELECT max(ID) FROM Contatos") / kIndexShareDivisor) : 0;
    const qint64 total = listed + indexShare;
    const bool reported = progress && total > kBatchRows;
    if (reported)
        progress(0, total);
    if (bulk && indexSql)
        connection.execute("DROP INDEX ContatosOrdem");

    // In ID order, each row once, so that a trigger of a damaged or foreign
    // file that lists rows again as they are repaired cannot keep the loop
    // going.
    qint64 lastId = std::numeric_limits<qint64>::min();
    qint64 done = 0;
    for (;;) {
        const std::vector<Stale> batch = nextBatch(connection, lastId);
        if (!batch.empty()) {
            rekey(connection, batch);
            lastId = batch.back().id;
            done += qint64(batch.size());
        }
        // The last batch is the one after which no row is listed (a full
        // batch may be the last one too).
        const bool last = qint64(batch.size()) < kBatchRows || !listedAfter(connection, lastId);
        if (last && bulk) {
            // With the last keys, so that the index is never missing once
            // no rows are left to re-key.
            const IndexBuildProgress building(connection, reported ? &progress : nullptr, listed, indexShare, total);
            connection.execute(indexSql ? indexSql->constData() : orderIndexSql());
        }
        transaction->commit();
        log.batchDone();
        if (reported)
            progress(last ? total : std::min(done, listed), total);
        if (last)
            break;
        transaction.reset();
        transaction.emplace(connection);
    }
}

} // namespace ardelo::schema
