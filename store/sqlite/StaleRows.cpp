#include "StaleRows.h"

#include "engine/Error.h"
#include "Schema.h"
#include "Sqlite.h"

#include <sqlite3.h>

namespace ardelo {

namespace {

// Made only while rows are placed; its index orders them as ContatosOrdem
// orders the rest (NomeChave, then ID, in byte order).
constexpr const char* kMakeTable = "CREATE TEMP TABLE ContatosPostos (ID INTEGER PRIMARY KEY, NomeChave TEXT NOT NULL)";
constexpr const char* kMakeIndex = "CREATE INDEX temp.ContatosPostosOrdem ON ContatosPostos (NomeChave, ID)";
constexpr const char* kDropTable = "DROP TABLE IF EXISTS temp.ContatosPostos";
// PRAGMA temp_store drops every TEMP table when it changes its value.
constexpr const char* kStillMade =
    "SELECT 1 FROM temp.sqlite_schema WHERE type = 'index' AND name = 'ContatosPostosOrdem'";

// The rows without a key (read from the order index alone, which holds
// Nome), then those listed for a new key that have one (renamed by another
// client), each in ID order: the placed table fills in its own order. A
// renamed row whose key stays the same (a change of letter case or accents)
// is in its place already and is not placed.
constexpr const char* kWithoutKey = "SELECT ID, Nome, NULL FROM Contatos WHERE NomeChave IS NULL ORDER BY ID";
constexpr const char* kListed =
    "SELECT c.ID, c.Nome, c.NomeChave FROM ContatosReindexar r CROSS JOIN Contatos c ON c.ID = r.ID "
    "WHERE NOT EXISTS (SELECT 1 FROM temp.ContatosPostos p WHERE p.ID = r.ID) ORDER BY r.ID";
constexpr const char* kPlace = "INSERT OR IGNORE INTO temp.ContatosPostos (ID, NomeChave) VALUES (?1, ?2)";
// Each read in name order passes over the renamed rows it meets at their
// old places, one lookup each. Beyond this many, every row is placed (the
// keyed ones with the key they have), and the order index is not read.
constexpr qint64 kMostPassedOver = 1000;
constexpr const char* kPlaceKeyed =
    "INSERT OR IGNORE INTO temp.ContatosPostos (ID, NomeChave) SELECT ID, NomeChave FROM Contatos "
    "WHERE NomeChave IS NOT NULL";

constexpr const char* kContains = "SELECT NomeChave FROM temp.ContatosPostos WHERE ID = ?1";
// Steps in (NomeChave, ID) order as two exact index seeks, as the reads of
// the phone book's own order index do.
constexpr const char* kFirst = "SELECT ID, NomeChave FROM temp.ContatosPostos ORDER BY NomeChave, ID LIMIT ?1";
constexpr const char* kSameKeyAfter =
    "SELECT ID, NomeChave FROM temp.ContatosPostos WHERE NomeChave = ?1 AND ID > ?2 ORDER BY ID LIMIT ?3";
constexpr const char* kKeyAfter =
    "SELECT ID, NomeChave FROM temp.ContatosPostos WHERE NomeChave > ?1 ORDER BY NomeChave, ID LIMIT ?2";
constexpr const char* kLast =
    "SELECT ID, NomeChave FROM temp.ContatosPostos ORDER BY NomeChave DESC, ID DESC LIMIT ?1";
constexpr const char* kSameKeyBefore =
    "SELECT ID, NomeChave FROM temp.ContatosPostos WHERE NomeChave = ?1 AND ID < ?2 ORDER BY ID DESC LIMIT ?3";
constexpr const char* kKeyBefore =
    "SELECT ID, NomeChave FROM temp.ContatosPostos WHERE NomeChave < ?1 ORDER BY NomeChave DESC, ID DESC LIMIT ?2";
constexpr const char* kInRange =
    "SELECT ID, NomeChave FROM temp.ContatosPostos WHERE NomeChave >= ?1 AND NomeChave < ?2 "
    "ORDER BY NomeChave, ID LIMIT 1";

void collect(sqlite::Query& query, std::vector<OrderPosition>& into)
{
    while (query.step())
        into.push_back(OrderPosition{false, query.utf8(1), query.integer(0)});
}

qint64 placeEach(sqlite::Connection& connection, const char* rowsSql)
{
    qint64 placed = 0;
    sqlite::Query rows = connection.query(rowsSql);
    while (rows.step()) {
        const QByteArray key = schema::foldedKey(rows.text(1)).toUtf8();
        if (!rows.isNull(2) && rows.utf8(2) == key)
            continue;
        sqlite::Query place = connection.query(kPlace);
        place.bind(1, rows.integer(0)).bindText(2, key).run();
        placed += connection.changes();
    }
    return placed;
}

} // namespace

StaleRows::StaleRows(sqlite::Connection& connection)
    : m_connection(connection)
{
}

void StaleRows::load(qint64 dataVersion)
{
    if (m_dataVersion == dataVersion && (!m_tableMade || m_connection.query(kStillMade).step()))
        return;
    forget();
    try {
        m_connection.execute(kDropTable);  // left by a failed drop, if any
        m_connection.execute(kMakeTable);
        m_tableMade = true;
        qint64 placed = placeEach(m_connection, kWithoutKey);
        const qint64 renamed = placeEach(m_connection, kListed);
        placed += renamed;
        if (renamed > kMostPassedOver) {
            m_connection.execute(kPlaceKeyed);
            m_all = true;
        }
        // Built once filled: one sort instead of an insertion per row at a
        // random page of the index.
        m_connection.execute(kMakeIndex);
        m_count = placed;
    } catch (const EngineError& error) {
        // No room for the temporary file, or none can be made: the rows
        // are read where the index has them rather than not at all, and
        // placed again once the phone book changes.
        const int code = error.engineCode() & 0xff;
        if (code != SQLITE_FULL && code != SQLITE_CANTOPEN && code != SQLITE_IOERR)
            throw;
        try {
            drop();
        } catch (const EngineError&) {
            m_tableMade = false;  // gone with the connection at the latest
        }
    }
    m_dataVersion = dataVersion;
    if (m_count == 0)
        drop();
}

void StaleRows::forget()
{
    drop();
    m_dataVersion.reset();
}

void StaleRows::drop()
{
    m_count = 0;
    m_all = false;
    if (!m_tableMade)
        return;
    m_tableMade = false;
    m_connection.execute(kDropTable);
}

bool StaleRows::contains(qint64 id)
{
    return !isEmpty() && m_connection.query(kContains).bind(1, id).step();
}

std::optional<OrderPosition> StaleRows::placeOf(qint64 id)
{
    if (isEmpty())
        return std::nullopt;
    sqlite::Query query = m_connection.query(kContains);
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    return OrderPosition{false, query.utf8(0), id};
}

std::vector<OrderPosition> StaleRows::after(const OrderPosition* from, int count)
{
    std::vector<OrderPosition> rows;
    if (isEmpty() || count <= 0)
        return rows;
    // A position without a key comes before every placed row.
    if (from == nullptr || from->nullKey) {
        sqlite::Query query = m_connection.query(kFirst);
        query.bind(1, qint64(count));
        collect(query, rows);
        return rows;
    }
    {
        sqlite::Query run = m_connection.query(kSameKeyAfter);
        run.bindText(1, from->key).bind(2, from->id).bind(3, qint64(count));
        collect(run, rows);
    }
    if (int(rows.size()) < count) {
        sqlite::Query beyond = m_connection.query(kKeyAfter);
        beyond.bindText(1, from->key).bind(2, qint64(count - int(rows.size())));
        collect(beyond, rows);
    }
    return rows;
}

std::vector<OrderPosition> StaleRows::before(const OrderPosition* from, int count)
{
    std::vector<OrderPosition> rows;
    if (isEmpty() || count <= 0 || (from != nullptr && from->nullKey))
        return rows;
    if (from == nullptr) {
        sqlite::Query query = m_connection.query(kLast);
        query.bind(1, qint64(count));
        collect(query, rows);
        return rows;
    }
    {
        sqlite::Query run = m_connection.query(kSameKeyBefore);
        run.bindText(1, from->key).bind(2, from->id).bind(3, qint64(count));
        collect(run, rows);
    }
    if (int(rows.size()) < count) {
        sqlite::Query beyond = m_connection.query(kKeyBefore);
        beyond.bindText(1, from->key).bind(2, qint64(count - int(rows.size())));
        collect(beyond, rows);
    }
    return rows;
}

std::optional<OrderPosition> StaleRows::firstInKeyRange(const QByteArray& keyPrefix, const QByteArray& upper)
{
    if (isEmpty())
        return std::nullopt;
    sqlite::Query query = m_connection.query(kInRange);
    query.bindText(1, keyPrefix).bindText(2, upper);
    if (!query.step())
        return std::nullopt;
    return OrderPosition{false, query.utf8(1), query.integer(0)};
}

std::string StaleRows::inNameOrderSql(const std::string& columns) const
{
    const std::string placed = "SELECT " + columns + ", Placed FROM (SELECT c.*, p.NomeChave AS Placed "
                               "FROM temp.ContatosPostos p CROSS JOIN Contatos c ON c.ID = p.ID)";
    if (m_all)
        return placed + " ORDER BY Placed, ID";
    // Two runs in (key, ID) order, each from its index, merged by SQLite.
    return "SELECT " + columns + ", NomeChave FROM Contatos WHERE NomeChave IS NOT NULL "
           "AND ID NOT IN (SELECT ID FROM temp.ContatosPostos) UNION ALL " + placed + " ORDER BY NomeChave, ID";
}

} // namespace ardelo
