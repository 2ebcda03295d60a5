#include "BookWriter.h"

#include "Error.h"
#include "Importer.h"
#include "PhoneBookFormat.h"
#include "Schema.h"
#include "Sqlite.h"

#include <sqlite3.h>

#include <algorithm>

namespace ardelo::io {

namespace {

// From this many contacts, when they are at least an eighth of the book,
// one building of the order index at the end costs less than keeping it up
// to date (the same measure as the repair of keys).
constexpr qint64 kBulkRows = 10000;
constexpr qint64 kBulkShare = 8;
// The progress handler's period in engine instructions, and about how many
// building the index and looking for duplicates take per row.
constexpr int kInstructionsPerTick = 100000;
constexpr double kIndexInstructionsPerRow = 200;
constexpr double kDuplicateInstructionsPerRow = 150;

constexpr const char* kInsert =
    "INSERT INTO Contatos (ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// One seek in the order index: the contacts of that key, compared field by
// field (an empty value may be held as NULL or as empty text).
constexpr const char* kFindSame =
    "SELECT 1 FROM Contatos WHERE NomeChave = ?1 AND coalesce(Nome, '') = coalesce(?2, '') "
    "AND coalesce(Telefone, '') = coalesce(?3, '') AND coalesce(TelefoneComercial, '') = coalesce(?4, '') "
    "AND coalesce(Celular, '') = coalesce(?5, '') AND coalesce(Email, '') = coalesce(?6, '') LIMIT 1";
// The contacts added that repeat one with a lower number, found walking the
// order index, so that each look-up lands beside the row just read.
constexpr const char* kDropLaterCopies =
    "DELETE FROM Contatos WHERE ID IN ("
    " SELECT n.ID FROM Contatos AS n INDEXED BY ContatosOrdem WHERE n.ID > ?1 AND EXISTS ("
    "  SELECT 1 FROM Contatos AS o INDEXED BY ContatosOrdem WHERE o.NomeChave = n.NomeChave AND o.ID < n.ID"
    "  AND coalesce(o.Nome, '') = coalesce(n.Nome, '') AND coalesce(o.Telefone, '') = coalesce(n.Telefone, '')"
    "  AND coalesce(o.TelefoneComercial, '') = coalesce(n.TelefoneComercial, '')"
    "  AND coalesce(o.Celular, '') = coalesce(n.Celular, '') AND coalesce(o.Email, '') = coalesce(n.Email, '')))";

qint64 scalar(sqlite::Connection& connection, const char* sql)
{
    sqlite::Query query = connection.query(sql);
    return query.step() ? query.integer(0) : 0;
}

// Tells the progress while one long statement runs; a `false` from it
// interrupts the statement.
class StatementProgress {
public:
    StatementProgress(sqlite::Connection& connection, const BookWriter::Progress& progress, double from, double to,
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
    const BookWriter::Progress& m_progress;
    double m_from;
    double m_to;
    double m_expected;
    double m_instructions = 0;
    bool m_cancelled = false;
};

} // namespace

BookWriter::BookWriter(sqlite::Connection& connection, bool keepDuplicates)
    : m_connection(connection)
    , m_keepDuplicates(keepDuplicates)
{
    m_rowsBefore = scalar(connection, "SELECT count(*) FROM Contatos");
    m_lastIdBefore = scalar(connection, "SELECT coalesce(max(ID), 0) FROM Contatos");
    sqlite::Query index = connection.query(
        "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = 'ContatosOrdem' COLLATE NOCASE");
    if (index.step()) {
        m_indexSql = index.utf8(0);
    } else {
        // An interrupted repair of keys left it dropped; the rows it left
        // to re-key are found in it all the same.
        m_indexSql = ARDELO_ORDER_INDEX_SQL;
        m_indexDropped = true;
    }
}

BookWriter::~BookWriter() = default;

void BookWriter::insert(const ContactValues& values, const QByteArray& key, std::optional<qint64> id)
{
    sqlite::Query query = m_connection.query(kInsert);
    if (id)
        query.bind(1, *id);
    for (int field = 1; field < kContactFieldCount; ++field)
        query.bind(field + 1, values[field]);
    query.bindText(7, key);
    query.run();
}

bool BookWriter::hasSame(const ContactValues& values, const QByteArray& key)
{
    sqlite::Query query = m_connection.query(kFindSame);
    query.bindText(1, key);
    for (int field = 1; field < kContactFieldCount; ++field)
        query.bind(field + 1, values[field]);
    return query.step();
}

void BookWriter::dropIndex()
{
    m_connection.execute("DROP INDEX ContatosOrdem");
    m_indexDropped = true;
}

bool BookWriter::add(const ContactValues& values, std::optional<qint64> id)
{
    // A name of marks alone folds to an empty key, held as empty text.
    const QByteArray key = schema::foldedKey(values[1]).toUtf8();
    if (!m_indexDropped && !m_keepDuplicates && hasSame(values, key))
        return false;
    try {
        try {
            insert(values, key, id);
        } catch (const EngineError& error) {
            // A number the table repeats, or one given out already: this
            // contact takes the next free one.
            if (!id || error.engineCode() != SQLITE_CONSTRAINT_PRIMARYKEY)
                throw;
            insert(values, key, std::nullopt);
        }
    } catch (const EngineError& error) {
        if (error.engineCode() == SQLITE_CONSTRAINT_CHECK)
            throw DatabaseError(QStringLiteral("Table1: No more contact numbers are available"));
        throw;
    }
    ++m_added;
    if (!m_indexDropped && m_added >= kBulkRows && m_added * kBulkShare >= m_rowsBefore)
        dropIndex();
    return true;
}

qint64 BookWriter::finish(const Progress& progress)
{
    if (!m_indexDropped)
        return 0;
    // The index is built by sorting every row: in temporary files, as in
    // memory the sort would hold the whole index, and in runs the size of
    // the page cache, which is made small for it (the pages read meanwhile
    // lie beside the last one read).
    m_connection.execute("PRAGMA temp_store=FILE");
    m_connection.execute("PRAGMA cache_size=-2048");
    const double rows = double(m_rowsBefore + m_added);
    const double buildShare = m_keepDuplicates ? 1.0 : 0.6;
    {
        const StatementProgress building(m_connection, progress, 0.0, buildShare, rows * kIndexInstructionsPerRow);
        try {
            m_connection.execute(m_indexSql.constData());
        } catch (const EngineError&) {
            if (building.cancelled())
                throw ImportCancelled();
            throw;
        }
    }
    m_indexDropped = false;
    if (m_keepDuplicates)
        return 0;
    const StatementProgress looking(m_connection, progress, buildShare, 1.0, rows * kDuplicateInstructionsPerRow);
    try {
        m_connection.query(kDropLaterCopies).bind(1, m_lastIdBefore).run();
    } catch (const EngineError&) {
        if (looking.cancelled())
            throw ImportCancelled();
        throw;
    }
    return sqlite3_changes64(m_connection.handle());
}

} // namespace ardelo::io
