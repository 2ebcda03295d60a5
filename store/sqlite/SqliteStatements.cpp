#include "SqliteStatements.h"

#include "engine/ContactEngine.h"
#include "engine/FieldSql.h"
#include "engine/Error.h"
#include "Schema.h"
#include "Sqlite.h"
#include "StaleRows.h"
#include "engine/UserText.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>

namespace ardelo {

namespace {

constexpr qint64 kBeforeAllIds = std::numeric_limits<qint64>::min();
constexpr qint64 kAfterAllIds = std::numeric_limits<qint64>::max();

// The columns of the list's rows, and of a whole contact. Both start with
// ID, Nome and NomeChave. The order index of the files we make holds every
// one of them, so reads in name order never visit the table.
constexpr int kKeyColumn = 2;
constexpr int kFirstDetailColumn = 3;  // Telefone; the rest of the fields follow
static_assert(kNomeField + 1 == kKeyColumn, "the key column follows ID and Nome");

std::string viewColumns()
{
    return fieldsql::columns(kIdField, kNomeField + 1, "") + ", NomeChave";
}

std::string contactColumns()
{
    return viewColumns() + ", " + fieldsql::columns(kNomeField + 1);
}

// A step in (NomeChave, ID) order is two exact index seeks: the rest of the
// current name's run by ID, then, when that runs short, the names beyond it.
// (A row-value comparison "(NomeChave, ID) > (?, ?)" seeks on NomeChave
// alone and steps over every earlier row of the same name; the spelled-out
// "key > ? OR (key = ? AND ID > ?)" scans the whole index.) A NULL key never
// satisfies them, so the NULL-key rows are read apart.
struct StepSql {
    fieldsql::Statement sameKeyAfter;
    fieldsql::Statement keyAfter;
    fieldsql::Statement firstKeyed;
    fieldsql::Statement nullKeyAfter;
    fieldsql::Statement sameKeyBefore;
    fieldsql::Statement keyBefore;
    fieldsql::Statement lastKeyed;
    fieldsql::Statement nullKeyBefore;
};

StepSql stepSql(const std::string& columns)
{
    const std::string select = "SELECT " + columns + " FROM Contatos WHERE ";
    return StepSql{select + "NomeChave = ?1 AND ID > ?2 ORDER BY ID LIMIT ?3",
                   select + "NomeChave > ?1 ORDER BY NomeChave, ID LIMIT ?2",
                   select + "NomeChave IS NOT NULL ORDER BY NomeChave, ID LIMIT ?1",
                   select + "NomeChave IS NULL AND ID > ?1 ORDER BY ID LIMIT ?2",
                   select + "NomeChave = ?1 AND ID < ?2 ORDER BY ID DESC LIMIT ?3",
                   select + "NomeChave < ?1 ORDER BY NomeChave DESC, ID DESC LIMIT ?2",
                   select + "NomeChave IS NOT NULL ORDER BY NomeChave DESC, ID DESC LIMIT ?1",
                   select + "NomeChave IS NULL AND ID < ?1 ORDER BY ID DESC LIMIT ?2"};
}

const StepSql kViewSteps = stepSql(viewColumns());
const StepSql kContactSteps = stepSql(contactColumns());

// Prefix search as a key range: [p, p with its last byte plus one). UTF-8
// never holds 0xFF, so the increment never carries. Both bounds are TEXT
// (a BLOB bound would sort after every TEXT value and match everything).
const fieldsql::Statement kPrefix = "SELECT " + viewColumns()
    + " FROM Contatos WHERE NomeChave >= ?1 AND NomeChave < ?2 ORDER BY NomeChave, ID LIMIT 1";
const fieldsql::Statement kById = "SELECT " + contactColumns() + " FROM Contatos WHERE ID = ?1";
// A contact at its place in name order, from the order index alone. (With
// "ID = ?2" SQLite would look the row up in the table by its ID instead.)
const fieldsql::Statement kAtPosition =
    "SELECT " + contactColumns() + " FROM Contatos WHERE NomeChave = ?1 AND ID >= ?2 ORDER BY ID LIMIT 1";
constexpr const char* kAny = "SELECT 1 FROM Contatos LIMIT 1";
// The fields after ID, then the key.
const fieldsql::Statement kInsert = "INSERT INTO Contatos (" + fieldsql::columns(kNomeField) + ", NomeChave) VALUES ("
    + fieldsql::parameters('?', 1, kContactFieldCount) + ")";
// An update writes over the contact only as it was when editing began:
// the row is read inside the write's transaction and compared as the edit
// read it (its text decoded the same way), so that a value another program
// stored in other terms (bytes that are not UTF-8, a number, a BLOB) is no
// change, while a contact changed meanwhile, or deleted and another put
// under the same ID, is left alone.
// Only the fields the edit changed are written: another program's bytes in
// a field left alone stay as they were (a value that is not UTF-8 would
// otherwise come back with replacement characters), and with the name kept
// the key is not computed again, the rename trigger does not fire and the
// contact keeps its place in the order.
// The rename trigger notes a row whose Nome changed but whose key did not
// (a change of letter case only), as it would after another client; the key
// we just wrote is right, so the note goes in the same transaction.
constexpr const char* kForgetRepair = "DELETE FROM ContatosReindexar WHERE ID = ?1";
constexpr const char* kDelete = "DELETE FROM Contatos WHERE ID = ?1";

OrderPosition positionOf(const sqlite::Query& query)
{
    OrderPosition at;
    at.id = query.integer(0);
    at.nullKey = query.isNull(kKeyColumn);
    at.key = query.utf8(kKeyColumn);
    return at;
}

void readRow(const sqlite::Query& query, ListedContact& row)
{
    row.at = positionOf(query);
    row.nome = query.text(1);
}

void readRow(const sqlite::Query& query, StoredContact& row)
{
    row.at = positionOf(query);
    row.values[0] = QString::number(row.at.id);
    row.values[1] = query.text(1);
    for (int field = 2; field < kContactFieldCount; ++field)
        row.values[field] = query.text(kFirstDetailColumn + field - 2);
}

void bindValues(sqlite::Query& query, const ContactValues& values, const QByteArray& key)
{
    for (int field = 1; field < kContactFieldCount; ++field)
        query.bind(field, values[field]);
    query.bindText(kContactFieldCount, key);
}

template <typename Row>
void collect(sqlite::Query& query, std::vector<Row>& into, int limit)
{
    while (int(into.size()) < limit && query.step())
        readRow(query, into.emplace_back());
}

// Appends to `rows`, up to `count` in all, the keyed rows after (or before)
// `from`: the rest of its name's run by `sameKey`, then the other names by
// `otherKeys`.
template <typename Row>
void readBeyond(sqlite::Connection& connection, const char* sameKey, const char* otherKeys,
                const OrderPosition& from, std::vector<Row>& rows, int count)
{
    {
        sqlite::Query run = connection.query(sameKey);
        run.bindText(1, from.key).bind(2, from.id).bind(3, qint64(count - int(rows.size())));
        collect(run, rows, count);
    }
    if (int(rows.size()) < count) {
        sqlite::Query beyond = connection.query(otherKeys);
        beyond.bindText(1, from.key).bind(2, qint64(count - int(rows.size())));
        collect(beyond, rows, count);
    }
}

// `keyedOnly` leaves out the rows without a key (all of them placed while
// rows are placed).
template <typename Row>
std::vector<Row> rowsAfter(sqlite::Connection& connection, const StepSql& sql, const OrderPosition* from, int count,
                           bool keyedOnly = false)
{
    std::vector<Row> rows;
    if (count <= 0)
        return rows;
    if ((from == nullptr || from->nullKey) && keyedOnly) {
        sqlite::Query keyed = connection.query(sql.firstKeyed);
        keyed.bind(1, qint64(count));
        collect(keyed, rows, count);
        return rows;
    }
    if (from == nullptr || from->nullKey) {
        sqlite::Query nullKeyed = connection.query(sql.nullKeyAfter);
        nullKeyed.bind(1, from == nullptr ? kBeforeAllIds : from->id).bind(2, qint64(count));
        collect(nullKeyed, rows, count);
        if (int(rows.size()) < count) {
            sqlite::Query keyed = connection.query(sql.firstKeyed);
            keyed.bind(1, qint64(count - int(rows.size())));
            collect(keyed, rows, count);
        }
        return rows;
    }
    readBeyond(connection, sql.sameKeyAfter, sql.keyAfter, *from, rows, count);
    return rows;
}

template <typename Row>
std::vector<Row> rowsBefore(sqlite::Connection& connection, const StepSql& sql, const OrderPosition* from, int count,
                            bool keyedOnly = false)
{
    std::vector<Row> rows;
    if (count <= 0 || (keyedOnly && from != nullptr && from->nullKey))
        return rows;
    if (from != nullptr && from->nullKey) {
        sqlite::Query nullKeyed = connection.query(sql.nullKeyBefore);
        nullKeyed.bind(1, from->id).bind(2, qint64(count));
        collect(nullKeyed, rows, count);
        return rows;
    }
    if (from == nullptr) {
        sqlite::Query keyed = connection.query(sql.lastKeyed);
        keyed.bind(1, qint64(count));
        collect(keyed, rows, count);
    } else {
        readBeyond(connection, sql.sameKeyBefore, sql.keyBefore, *from, rows, count);
    }
    if (int(rows.size()) < count && !keyedOnly) {
        sqlite::Query nullKeyed = connection.query(sql.nullKeyBefore);
        nullKeyed.bind(1, kAfterAllIds).bind(2, qint64(count - int(rows.size())));
        collect(nullKeyed, rows, count);
    }
    return rows;
}

// --- rows placed by a key computed here ---------------------------------
// The index lists a stale row at its old place (or among the rows without
// a key, which are all placed): there it is skipped, and it comes from
// StaleRows at its computed place, its values read by its ID.

std::optional<StoredContact> readById(sqlite::Connection& connection, qint64 id)
{
    sqlite::Query query = connection.query(kById);
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    StoredContact contact;
    readRow(query, contact);
    return contact;
}

template <typename Row>
Row asRow(StoredContact&& contact);

template <>
ListedContact asRow(StoredContact&& contact)
{
    return ListedContact{contact.at, std::move(contact.values[1])};
}

template <>
StoredContact asRow(StoredContact&& contact)
{
    return std::move(contact);
}

// The placed rows at `places`, in their order (one gone meanwhile is left
// out; the snapshot they were placed in holds them all).
template <typename Row>
std::vector<Row> placedRows(sqlite::Connection& connection, const std::vector<OrderPosition>& places)
{
    std::vector<Row> rows;
    rows.reserve(places.size());
    for (const OrderPosition& place : places) {
        if (std::optional<StoredContact> contact = readById(connection, place.id)) {
            contact->at = place;
            rows.push_back(asRow<Row>(std::move(*contact)));
        }
    }
    return rows;
}

// Up to `count` rows of `read` (the index, from `from` on in one direction)
// that are not stale, reading on past the stale ones in ever larger
// batches (another program may have renamed thousands in a row).
template <typename Row, typename Read>
std::vector<Row> indexedOnly(StaleRows& stale, const OrderPosition* from, int count, const Read& read)
{
    constexpr int kLargestBatch = 4096;
    std::vector<Row> kept;
    OrderPosition cursor;
    const OrderPosition* at = from;
    for (int batchSize = count;; batchSize = std::max(count, std::min(2 * batchSize, kLargestBatch))) {
        std::vector<Row> batch = read(at, batchSize);
        const bool more = int(batch.size()) == batchSize;
        if (!batch.empty())
            cursor = batch.back().at;
        for (Row& row : batch)
            if (int(kept.size()) < count && !stale.contains(row.at.id))
                kept.push_back(std::move(row));
        if (!more || int(kept.size()) >= count)
            return kept;
        at = &cursor;
    }
}

template <typename Row>
std::vector<Row> placedAfter(sqlite::Connection& connection, StaleRows& stale, const StepSql& sql,
                             const OrderPosition* from, int count)
{
    if (stale.isEmpty())
        return rowsAfter<Row>(connection, sql, from, count);
    std::vector<Row> indexed;
    if (!stale.placesAll())
        indexed = indexedOnly<Row>(stale, from, count, [&](const OrderPosition* at, int n) {
            return rowsAfter<Row>(connection, sql, at, n, true);
        });
    std::vector<Row> placed = placedRows<Row>(connection, stale.after(from, count));
    std::size_t next = 0;
    std::size_t i = 0;
    std::vector<Row> rows;
    while (int(rows.size()) < count && (i < indexed.size() || next < placed.size())) {
        if (next < placed.size() && (i == indexed.size() || precedes(placed[next].at, indexed[i].at)))
            rows.push_back(std::move(placed[next++]));
        else
            rows.push_back(std::move(indexed[i++]));
    }
    return rows;
}

template <typename Row>
std::vector<Row> placedBefore(sqlite::Connection& connection, StaleRows& stale, const StepSql& sql,
                              const OrderPosition* from, int count)
{
    if (stale.isEmpty())
        return rowsBefore<Row>(connection, sql, from, count);
    std::vector<Row> indexed;
    if (!stale.placesAll())
        indexed = indexedOnly<Row>(stale, from, count, [&](const OrderPosition* at, int n) {
            return rowsBefore<Row>(connection, sql, at, n, true);
        });
    std::vector<Row> placed = placedRows<Row>(connection, stale.before(from, count));  // nearest first
    std::size_t next = 0;
    std::size_t i = 0;
    std::vector<Row> rows;
    while (int(rows.size()) < count && (i < indexed.size() || next < placed.size())) {
        if (next < placed.size() && (i == indexed.size() || precedes(indexed[i].at, placed[next].at)))
            rows.push_back(std::move(placed[next++]));
        else
            rows.push_back(std::move(indexed[i++]));
    }
    return rows;
}

} // namespace

SqliteStatements::SqliteStatements(sqlite::Connection& connection, QString tableObject)
    : m_connection(connection)
    , m_tableObject(std::move(tableObject))
    , m_stale(std::make_unique<StaleRows>(connection))
{
}

SqliteStatements::~SqliteStatements() = default;

void SqliteStatements::placeStaleRows(qint64 dataVersion)
{
    m_stale->load(dataVersion);
}

void SqliteStatements::forgetStaleRows()
{
    m_stale->forget();
}

std::optional<std::string> SqliteStatements::inNameOrderSql(const std::string& columns) const
{
    if (m_stale->isEmpty())
        return std::nullopt;
    return m_stale->inNameOrderSql(columns);
}

std::vector<ListedContact> SqliteStatements::after(const OrderPosition* from, int count)
{
    return placedAfter<ListedContact>(m_connection, *m_stale, kViewSteps, from, count);
}

std::vector<ListedContact> SqliteStatements::before(const OrderPosition* from, int count)
{
    return placedBefore<ListedContact>(m_connection, *m_stale, kViewSteps, from, count);
}

std::optional<StoredContact> SqliteStatements::nextTo(const OrderPosition& from, bool forward)
{
    std::vector<StoredContact> next = forward ? placedAfter<StoredContact>(m_connection, *m_stale, kContactSteps, &from, 1)
                                              : placedBefore<StoredContact>(m_connection, *m_stale, kContactSteps, &from, 1);
    if (next.empty())
        return std::nullopt;
    return std::move(next.front());
}

std::optional<StoredContact> SqliteStatements::at(const OrderPosition& position)
{
    if (!position.nullKey && !m_stale->contains(position.id)) {
        sqlite::Query query = m_connection.query(kAtPosition);
        query.bindText(1, position.key).bind(2, position.id);
        if (query.step() && query.integer(0) == position.id) {
            StoredContact contact;
            readRow(query, contact);
            return contact;
        }
    }
    return byId(position.id);
}

std::optional<StoredContact> SqliteStatements::byId(qint64 id)
{
    std::optional<StoredContact> contact = readById(m_connection, id);
    if (contact && !m_stale->isEmpty())
        if (std::optional<OrderPosition> placed = m_stale->placeOf(id))
            contact->at = std::move(*placed);
    return contact;
}

std::optional<ListedContact> SqliteStatements::firstWithKeyPrefix(const QByteArray& keyPrefix)
{
    if (keyPrefix.isEmpty())
        return std::nullopt;
    QByteArray upper = keyPrefix;
    upper[upper.size() - 1] = char(quint8(upper.back()) + 1);
    std::optional<ListedContact> found;
    {
        sqlite::Query query = m_connection.query(kPrefix);
        query.bindText(1, keyPrefix).bindText(2, upper);
        if (query.step())
            readRow(query, found.emplace());
    }
    if (m_stale->isEmpty())
        return found;
    if (m_stale->placesAll())
        found.reset();
    // The index's first that is not stale, and the first stale one placed
    // by its computed key.
    if (found && m_stale->contains(found->at.id)) {
        const std::vector<ListedContact> next =
            indexedOnly<ListedContact>(*m_stale, &found->at, 1, [&](const OrderPosition* at, int n) {
                std::vector<ListedContact> rows = rowsAfter<ListedContact>(m_connection, kViewSteps, at, n, true);
                // Read no further than the prefix's range.
                rows.erase(std::find_if(rows.begin(), rows.end(), [&](const ListedContact& row) { return !(row.at.key < upper); }),
                           rows.end());
                return rows;
            });
        found.reset();
        if (!next.empty())
            found = next.front();
    }
    if (std::optional<OrderPosition> placed = m_stale->firstInKeyRange(keyPrefix, upper))
        if (!found || precedes(*placed, found->at))
            if (std::optional<StoredContact> contact = readById(m_connection, placed->id)) {
                contact->at = std::move(*placed);
                found = asRow<ListedContact>(std::move(*contact));
            }
    return found;
}

qint64 SqliteStatements::dataVersion()
{
    sqlite::Query query = m_connection.query("PRAGMA data_version");
    query.step();
    return query.integer(0);
}

bool SqliteStatements::isEmpty()
{
    sqlite::Query query = m_connection.query(kAny);
    return !query.step();
}

qint64 SqliteStatements::insert(const ContactValues& values, const QByteArray& key, const std::function<void(qint64)>& readBack)
{
    sqlite::Transaction transaction(m_connection);
    try {
        sqlite::Query query = m_connection.query(kInsert);
        bindValues(query, values, key);
        query.run();
    } catch (const EngineError& error) {
        // The ID range check of the table: every 32-bit number was given out.
        if (error.engineCode() == SQLITE_CONSTRAINT_CHECK)
            throw DatabaseError(QStringLiteral("%1: %2").arg(m_tableObject, UserText::noMoreContactNumbers()));
        throw;
    }
    const qint64 id = m_connection.lastInsertId();
    if (readBack)
        readBack(id);
    transaction.commit();
    return id;
}

UpdateOutcome SqliteStatements::update(qint64 id, const ContactValues& values, bool renamed, const ContactValues& expected)
{
    m_stale->forget();  // a stale row written is placed again, with its new values
    sqlite::Transaction transaction(m_connection);
    {
        sqlite::Query current = m_connection.query(kById);
        current.bind(1, id);
        if (!current.step())
            return UpdateOutcome::Gone;
        StoredContact stored;
        readRow(current, stored);
        for (int field = 1; field < kContactFieldCount; ++field)
            if (stored.values[field] != expected[field])
                return UpdateOutcome::ChangedMeanwhile;
    }
    QByteArray sql = "UPDATE Contatos SET ";
    std::vector<int> written;
    for (int field = 1; field < kContactFieldCount; ++field) {
        if (field == kNomeField ? !renamed : values[field] == expected[field])
            continue;
        if (!written.empty())
            sql += ", ";
        sql += QByteArray(kContactFields[field].name) + " = ?" + QByteArray::number(written.size() + 1);
        written.push_back(field);
    }
    if (!written.empty()) {
        if (renamed)
            sql += ", NomeChave = ?" + QByteArray::number(written.size() + 1);
        sql += " WHERE ID = ?" + QByteArray::number(written.size() + (renamed ? 2 : 1));
        sqlite::Query query = m_connection.query(sql.constData());
        int parameter = 0;
        for (const int field : written)
            query.bind(++parameter, values[field]);
        if (renamed)
            query.bindText(++parameter, schema::foldedKey(values[kNomeField]).toUtf8());
        query.bind(++parameter, id);
        query.run();
        if (renamed)
            m_connection.query(kForgetRepair).bind(1, id).run();
    }
    transaction.commit();
    return UpdateOutcome::Written;
}

void SqliteStatements::remove(qint64 id, const std::function<void()>& readBack)
{
    m_stale->forget();  // placed again at the next read, without it
    sqlite::Transaction transaction(m_connection);
    m_connection.query(kDelete).bind(1, id).run();
    if (readBack)
        readBack();
    transaction.commit();
}

} // namespace ardelo
