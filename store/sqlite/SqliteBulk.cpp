// The bulk jobs of the phone book in an SQLite file: import, export,
// backup and check.

#include "SqliteEngine.h"

#include "engine/Error.h"
#include "engine/FieldSql.h"
#include "FileSystem.h"
#include "PhoneBookFormat.h"
#include "Schema.h"
#include "Sqlite.h"
#include "engine/UserText.h"

#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <unistd.h>

namespace ardelo {

namespace {

// An empty book that never gave out a number: a Paradox table's own
// numbers may be kept there without reusing any.
constexpr const char* kNeverUsed =
    "SELECT NOT EXISTS (SELECT 1 FROM Contatos) "
    "AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'Contatos' AND seq > 0)";
// AUTOINCREMENT's counter (sqlite_sequence has no key: one row per table,
// updated or added).
constexpr const char* kRaiseCounter = "UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = 'Contatos'";
constexpr const char* kAddCounter = "INSERT INTO sqlite_sequence (name, seq) VALUES ('Contatos', ?1)";
constexpr const char* kLastNumber =
    "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'Contatos'), 0), "
    "coalesce((SELECT max(ID) FROM Contatos), 0))";
constexpr const char* kCount = "SELECT count(*) FROM Contatos";
// Every field at its index, the key after them.
std::string selectAll(ReadOrder order)
{
    return "SELECT " + fieldsql::columns() + ", NomeChave FROM Contatos ORDER BY "
        + (order == ReadOrder::ByName ? "NomeChave, ID" : "ID");
}

// From this many contacts, when they are at least an eighth of the book,
// one building of the order index at the end costs less than keeping it up
// to date row by row in the file's random name order (the same measure as
// the repair of keys).
constexpr qint64 kBulkRows = 10000;
constexpr qint64 kBulkShare = 8;
// The progress handler's period in engine instructions, and about how many
// building the index and looking for duplicates take per row.
constexpr int kInstructionsPerTick = 100000;
constexpr double kIndexInstructionsPerRow = 200;
constexpr double kDuplicateInstructionsPerRow = 150;

constexpr const char* kOrderIndexSql =
    "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = 'ContatosOrdem' COLLATE NOCASE";
// Each text field of `a` the same as that of `b` (an empty value may be
// held as NULL or as empty text).
std::string sameFields(const std::function<std::string(int field)>& a, const std::function<std::string(int field)>& b)
{
    std::string all;
    for (int field = kNomeField; field < kContactFieldCount; ++field) {
        all += " AND coalesce(";
        all += a(field);
        all += ", '') = coalesce(";
        all += b(field);
        all += ", '')";
    }
    return all;
}

// One seek in the order index: the contacts of that key, compared field by
// field with the parameters (parameter n is column n, the key's the last).
std::string findSameSql()
{
    std::string sql = "SELECT 1 FROM Contatos WHERE NomeChave = ?";
    sql += std::to_string(kContactFieldCount + 1);
    sql += sameFields([](int field) { return std::string(kContactFields[field].name); },
                      [](int field) { return std::string("?").append(std::to_string(field + 1)); });
    sql += " LIMIT 1";
    return sql;
}

// The contacts added (numbered past ?1) that repeat one with a lower
// number, found walking the order index, so that each look-up lands beside
// the row just read.
std::string dropLaterCopiesSql()
{
    const auto of = [](const char* table) {
        return [table](int field) { return std::string(table).append(".").append(kContactFields[field].name); };
    };
    std::string sql = "DELETE FROM Contatos WHERE ID IN ("
                      " SELECT n.ID FROM Contatos AS n INDEXED BY ContatosOrdem WHERE n.ID > ?1 AND EXISTS ("
                      "  SELECT 1 FROM Contatos AS o INDEXED BY ContatosOrdem WHERE o.NomeChave = n.NomeChave AND o.ID < n.ID";
    sql += sameFields(of("o"), of("n"));
    sql += "))";
    return sql;
}

qint64 scalar(sqlite::Connection& connection, const char* sql)
{
    sqlite::Query query = connection.query(sql);
    return query.step() ? query.integer(0) : 0;
}

// Tells the progress while one long statement runs; a `false` from it
// interrupts the statement.
class StatementProgress {
public:
    StatementProgress(sqlite::Connection& connection, const BulkProgress& progress, double from, double to,
                      double expectedInstructions)
        : m_db(connection.handle()), m_progress(progress), m_from(from), m_to(to),
          m_expected(std::max(1.0, expectedInstructions))
    {
        if (m_progress)
            sqlite3_progress_handler(m_db, kInstructionsPerTick, &StatementProgress::tick, this);
    }
    ~StatementProgress() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    StatementProgress(const StatementProgress&) = delete;
    StatementProgress& operator=(const StatementProgress&) = delete;

    bool cancelled() const { return m_cancelled; }

private:
    static int tick(void* self)
    {
        auto* me = static_cast<StatementProgress*>(self);
        me->m_instructions += kInstructionsPerTick;
        const double done = std::min(0.99, me->m_instructions / me->m_expected);
        me->m_cancelled = !me->m_progress(me->m_from + (me->m_to - me->m_from) * done);
        return me->m_cancelled ? 1 : 0;
    }

    sqlite3* m_db;
    const BulkProgress& m_progress;
    double m_from;
    double m_to;
    double m_expected;
    double m_instructions = 0;
    bool m_cancelled = false;
};

// Each contact comes with its name key, so the insert trigger has nothing
// to list. A large import against the book drops the order index on the
// way and builds it once at the end, in the same transaction (as the repair
// of keys does); duplicates are found by a seek in the order index while
// it is there, and the rest once it is built again.
class SqliteBulkInsert final : public BulkInsert {
public:
    SqliteBulkInsert(sqlite::Connection& connection, QString tableObject, Duplicates duplicates)
        : m_connection(connection)
        , m_tableObject(std::move(tableObject))
        , m_transaction(connection)
        , m_leaveOutDuplicates(duplicates == Duplicates::LeftOut)
        // Every field, then the key: parameter n is column n (the ID's is
        // 1, the key's the last), with the ID or without it.
        , m_insertWithId("INSERT INTO Contatos (" + fieldsql::columns() + ", NomeChave) VALUES ("
                         + fieldsql::parameters('?', 1, kContactFieldCount + 1) + ")")
        , m_insertNew("INSERT INTO Contatos (" + fieldsql::columns(kNomeField) + ", NomeChave) VALUES ("
                      + fieldsql::parameters('?', 2, kContactFieldCount) + ")")
        , m_findSame(findSameSql())
        , m_dropLaterCopies(dropLaterCopiesSql())
    {
        m_rowsBefore = scalar(connection, kCount);
        m_lastIdBefore = scalar(connection, "SELECT coalesce(max(ID), 0) FROM Contatos");
        sqlite::Query index = connection.query(kOrderIndexSql);
        if (index.step()) {
            m_indexSql = index.utf8(0);
        } else {
            // An interrupted repair of keys left it dropped; it is built
            // at the end, and the rows left to re-key are listed in it
            // all the same.
            m_indexSql = schema::orderIndexSql();
            m_indexDropped = true;
        }
    }

    Numbering numbering(ContactOrigin origin, bool) override
    {
        switch (origin) {
        case ContactOrigin::Cards: return Numbering::New;
        case ContactOrigin::PhoneBookFile: return Numbering::Refused;
        case ContactOrigin::ParadoxTable: {
            sqlite::Query query = m_connection.query(kNeverUsed);
            return query.step() && query.integer(0) != 0 ? Numbering::Kept : Numbering::New;
        }
        }
        return Numbering::New;
    }

    Added add(const ContactValues& values, const QByteArray& key, qint64 id) override
    {
        if (m_leaveOutDuplicates && !m_indexDropped && hasSame(values, key))
            return Added::Duplicate;
        auto insert = [&](bool ownId) {
            sqlite::Query query = m_connection.query((ownId ? m_insertWithId : m_insertNew).c_str());
            if (ownId)
                query.bind(1, id);
            for (int field = 1; field < kContactFieldCount; ++field)
                query.bind(field + 1, values[field]);
            query.bindText(kContactFieldCount + 1, key);
            query.run();
        };
        Added added = Added::WithNewNumber;
        try {
            bool inserted = false;
            if (id > 0) {
                try {
                    insert(true);
                    inserted = true;
                    added = Added::WithItsNumber;
                } catch (const EngineError& error) {
                    // A number the table repeats, or one given out already:
                    // this contact takes the next free one.
                    if (error.engineCode() != SQLITE_CONSTRAINT_PRIMARYKEY)
                        throw;
                }
            }
            if (!inserted)
                insert(false);
        } catch (const EngineError& error) {
            // The ID range check of the table: every 32-bit number was given out.
            if (error.engineCode() == SQLITE_CONSTRAINT_CHECK)
                throw DatabaseError(QStringLiteral("%1: %2").arg(m_tableObject, UserText::noMoreContactNumbers()));
            throw;
        }
        ++m_added;
        if (!m_indexDropped && m_added >= kBulkRows && m_added * kBulkShare >= m_rowsBefore) {
            m_connection.execute("DROP INDEX ContatosOrdem");
            m_indexDropped = true;
        }
        return added;
    }

    void countPast(qint64 lastNumber) override
    {
        if (lastNumber <= 0)
            return;
        m_connection.query(kRaiseCounter).bind(1, lastNumber).run();
        if (m_connection.changes() == 0)
            m_connection.query(kAddCounter).bind(1, lastNumber).run();
    }

    std::optional<qint64> finish(const BulkProgress& progress) override
    {
        if (!m_indexDropped)
            return 0;
        // The index is built by sorting every row: in temporary files, as
        // in memory the sort would hold the whole index, and in runs the
        // size of the page cache, which is made small for it (the pages
        // read meanwhile lie beside the last one read).
        m_connection.execute("PRAGMA temp_store=FILE");
        m_connection.execute("PRAGMA cache_size=-2048");
        const double rows = double(m_rowsBefore + m_added);
        const double buildShare = m_leaveOutDuplicates ? 0.6 : 1.0;
        if (!runWithProgress(m_indexSql.constData(), {}, progress, 0.0, buildShare, rows * kIndexInstructionsPerRow))
            return std::nullopt;
        m_indexDropped = false;
        if (!m_leaveOutDuplicates)
            return 0;
        if (!runWithProgress(m_dropLaterCopies.c_str(), m_lastIdBefore, progress, buildShare, 1.0,
                             rows * kDuplicateInstructionsPerRow))
            return std::nullopt;
        return m_connection.changes();
    }

    void commit() override { m_transaction.commit(); }

private:
    bool hasSame(const ContactValues& values, const QByteArray& key)
    {
        sqlite::Query query = m_connection.query(m_findSame.c_str());
        for (int field = kNomeField; field < kContactFieldCount; ++field)
            query.bind(field + 1, values[field]);
        query.bindText(kContactFieldCount + 1, key);
        return query.step();
    }

    // Runs `sql` (bound to `parameter`, when given) telling `progress`
    // between `from` and `to`; false when it asked to stop.
    bool runWithProgress(const char* sql, std::optional<qint64> parameter, const BulkProgress& progress, double from,
                         double to, double expectedInstructions)
    {
        const StatementProgress told(m_connection, progress, from, to, expectedInstructions);
        try {
            if (parameter)
                m_connection.query(sql).bind(1, *parameter).run();
            else
                m_connection.execute(sql);
        } catch (const EngineError&) {
            if (told.cancelled())
                return false;
            throw;
        }
        return true;
    }

    sqlite::Connection& m_connection;
    QString m_tableObject;
    sqlite::Transaction m_transaction;
    const bool m_leaveOutDuplicates;
    const std::string m_insertWithId;
    const std::string m_insertNew;
    const std::string m_findSame;
    const std::string m_dropLaterCopies;
    qint64 m_rowsBefore = 0;
    qint64 m_lastIdBefore = 0;  // every contact added has a higher number, or the book was empty
    qint64 m_added = 0;
    QByteArray m_indexSql;
    bool m_indexDropped = false;
};

std::string_view column(sqlite3_stmt* statement, int index)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return text == nullptr ? std::string_view() : std::string_view(text, size_t(sqlite3_column_bytes(statement, index)));
}

} // namespace

std::unique_ptr<BulkInsert> SqliteEngine::beginBulkInsert(Duplicates duplicates)
{
    if (isReadOnly())
        throw DatabaseError(QStringLiteral("%1: %2").arg(m_tableObject, readOnlyRefusal(readOnlyReason())));
    m_file->requireInPlace();
    m_file->upgradeFormat();
    // A bounded page cache: memory stays the same whatever the import's size.
    m_file->connection().execute("PRAGMA cache_size=-8192");
    // Statement journals (each insert runs the table's trigger inside one)
    // stay in memory: each holds a few pages, but spilled to a file they
    // cost a write for every page the import touches.
    m_file->connection().execute("PRAGMA temp_store=MEMORY");
    return std::make_unique<SqliteBulkInsert>(m_file->connection(), m_tableObject, duplicates);
}

qint64 SqliteEngine::readAll(ReadOrder order, const std::function<void(qint64)>& total, const ContactSink& each)
{
    sqlite::Connection& connection = m_file->connection();
    // One snapshot: a contact written meanwhile is either in or out, whole.
    sqlite::ReadTransaction snapshot(connection);
    if (total) {
        sqlite::Query count = connection.query(kCount);
        total(count.step() ? count.integer(0) : 0);
    }
    // Rows another program left without their key, which cannot be
    // repaired now, come at their places, as the window shows them.
    std::optional<std::string> placed;
    if (order == ReadOrder::ByName && keysPending()) {
        m_store.placeStaleRows(m_store.dataVersion());
        placed = m_store.inNameOrderSql(fieldsql::columns());
    }
    // A statement of its own, stepped straight: the bytes SQLite returns
    // are handed over as they are.
    sqlite3_stmt* statement = nullptr;
    const std::string sql = placed ? *placed : selectAll(order);
    const int prepared = sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &statement, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    if (prepared != SQLITE_OK)
        connection.raise(prepared);
    qint64 handed = 0;
    ContactBytes contact;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        contact.id = sqlite3_column_int64(statement, 0);
        for (int field = 1; field < kContactFieldCount; ++field)
            contact.values[field] = column(statement, field);
        contact.nullKey = sqlite3_column_type(statement, kContactFieldCount) == SQLITE_NULL;
        contact.key = column(statement, kContactFieldCount);
        each(contact);
        ++handed;
    }
    if (rc != SQLITE_DONE)
        connection.raise(rc);
    return handed;
}

qint64 SqliteEngine::lastNumber()
{
    sqlite::Query counter = m_file->connection().query(kLastNumber);
    return counter.step() ? counter.integer(0) : 0;
}

void SqliteEngine::copyTo(const QString& path)
{
    sqlite::Connection& source = m_file->connection();
    // Made whole under another name and put in place after, never over a
    // file that appeared meanwhile: a backup killed midway leaves no file
    // under `path` to block or mislead the next one.
    files::FileInTheMaking making(path);
    {
        const schema::Journal journal = schema::journalAt(making.temporaryPath());
        sqlite::Connection target(making.temporaryPath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, path);
        // The pages copied say the source's journal; where the copy lies
        // that may be the write-ahead log, whose index a shared drive
        // cannot keep: in exclusive locking mode SQLite keeps it in memory
        // until the copy has left the log.
        if (journal == schema::Journal::Rollback)
            target.execute("PRAGMA locking_mode=EXCLUSIVE");
        sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
        if (backup == nullptr)
            target.raise(sqlite3_errcode(target.handle()));
        int rc;
        // All pages in one step: one read transaction on the source, so the
        // copy is one moment of it. A writer holding the lock makes it wait.
        for (int attempt = 0;; ++attempt) {
            rc = sqlite3_backup_step(backup, -1);
            if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt >= 100)
                break;
            QThread::msleep(50);
        }
        const int finished = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            sqlite::raise(source.handle(), rc, source.fileLabel());
        if (finished != SQLITE_OK)
            target.raise(finished);
        {
            sqlite::Query mode = target.query(journal == schema::Journal::Rollback ? "PRAGMA journal_mode=DELETE"
                                                                                     : "PRAGMA journal_mode=WAL");
            mode.step();
        }
        target.execute("PRAGMA synchronous=FULL");
        schema::verify(target, m_tableObject);
        // Durable, and in the one file, before it is reported done.
        if (journal == schema::Journal::WriteAheadLog) {
            sqlite::Query checkpoint = target.query("PRAGMA wal_checkpoint(TRUNCATE)");
            checkpoint.step();
        } else {
            target.execute("PRAGMA locking_mode=NORMAL");
            target.execute("SELECT 1 FROM sqlite_schema LIMIT 1");  // gives the exclusive lock up
        }
    }
    making.putInPlace();
}

CheckReport SqliteEngine::check()
{
    CheckReport report;
    sqlite::Connection& connection = m_file->connection();
    sqlite::ReadTransaction snapshot(connection);
    try {
        sqlite::Query integrity = connection.query("PRAGMA integrity_check(20)");
        while (integrity.step()) {
            const QString line = integrity.text(0);
            if (line != QLatin1String("ok"))
                report.problems.append(line);
        }
        if (!report.problems.isEmpty())
            return report;
        {
            sqlite::Query awaiting = connection.query("SELECT count(*) FROM ContatosReindexar");
            report.awaitingKeys = awaiting.step() ? awaiting.integer(0) : 0;
        }
        report.orderIndexMissing = schema::orderIndexMissing(connection);
        RowFaults faults;
        sqlite::Query rows = connection.query(
            "SELECT c.ID, c.Nome, c.NomeChave, r.ID IS NOT NULL FROM Contatos c "
            "LEFT JOIN ContatosReindexar r ON r.ID = c.ID");
        while (rows.step()) {
            ++report.contacts;
            const qint64 id = rows.integer(0);
            if (id < 1 || id > 2147483647)
                ++faults.idsOutOfRange;
            const QString nome = rows.text(1);
            if (nome.isEmpty())
                ++faults.withoutName;
            const bool awaiting = rows.integer(3) != 0;
            if (!awaiting && (rows.isNull(2) || rows.utf8(2) != schema::foldedKey(nome).toUtf8()))
                ++faults.wrongKeys;
        }
        faults.appendTo(report.problems);
    } catch (const EngineError& error) {
        report.problems.append(error.message());
    }
    return report;
}

} // namespace ardelo
