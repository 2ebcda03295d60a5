// The bulk jobs of the phone book on a server: import by COPY in one
// transaction, reads of every contact from one read-only snapshot, and the
// check of the table against what `create` makes.

#include "PgContactStore.h"

#include "engine/Error.h"
#include "engine/FieldSql.h"
#include "Pq.h"
#include "table/NameKey.h"
#include "engine/UserText.h"

#include <optional>
#include <vector>

namespace ardelo::pg {

namespace {

constexpr const char* kSnapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

// A table that never gave out a number: a phone book file's numbers may be
// kept there (restoring a backup), where the role may also set the
// identity past them.
constexpr const char* kNeverUsed =
    "SELECT CASE WHEN has_sequence_privilege(s, 'SELECT') AND has_sequence_privilege(s, 'UPDATE') "
    "THEN pg_sequence_last_value(s) IS NULL AND NOT EXISTS (SELECT 1 FROM \"Contatos\") ELSE false END "
    "FROM (SELECT pg_get_serial_sequence('\"Contatos\"', 'ID')::regclass AS s) AS identity_sequence";
constexpr const char* kSetIdentity = "SELECT setval(pg_get_serial_sequence('\"Contatos\"', 'ID'), $1)";
// Contacts that may repeat one of the table, or one another, first go to a
// table of the transaction's own, in the order they came; at the end, the
// first of each set of identical ones that the table does not hold yet is
// added, in that order.
std::string createIncoming()
{
    std::string sql = "CREATE TEMPORARY TABLE \"ContatosChegando\" (\"Ordem\" bigserial";
    for (int field = kNomeField; field < kContactFieldCount; ++field) {
        sql += ", \"";
        sql += kContactFields[field].name;
        sql += "\" text";
    }
    sql += ", \"NomeChave\" text) ON COMMIT DROP";
    return sql;
}

std::string copyIncoming()
{
    std::string sql = "COPY \"ContatosChegando\" (";
    sql += fieldsql::columns(kNomeField, "\"");
    sql += ", \"NomeChave\") FROM STDIN";
    return sql;
}

// Adds the first of each set of identical waiting contacts that the table
// lacks, in their order; gives how many were left out.
std::string addIncoming()
{
    std::string values;  // every text field, empty for none
    std::string same;    // the same text fields in c and f
    for (int field = kNomeField; field < kContactFieldCount; ++field) {
        const char* name = kContactFields[field].name;
        if (!values.empty())
            values += ", ";
        values.append("coalesce(\"").append(name).append("\", '')");
        same.append(" AND coalesce(c.\"").append(name).append("\", '') = coalesce(f.\"").append(name).append("\", '')");
    }
    const std::string columns = fieldsql::columns(kNomeField, "\"");
    std::string sql = "WITH first AS (SELECT DISTINCT ON (";
    sql.append(values).append(") * FROM \"ContatosChegando\" ORDER BY ").append(values);
    sql.append(", \"Ordem\"), added AS (INSERT INTO \"Contatos\" (").append(columns);
    sql.append(", \"NomeChave\") SELECT ").append(columns).append(", \"NomeChave\" FROM first f");
    sql.append(" WHERE NOT EXISTS (SELECT 1 FROM \"Contatos\" c WHERE c.\"NomeChave\" = f.\"NomeChave\"").append(same);
    sql.append(") ORDER BY f.\"Ordem\" RETURNING 1)");
    sql.append(" SELECT (SELECT count(*) FROM \"ContatosChegando\") - (SELECT count(*) FROM added)");
    return sql;
}

// The highest number the table's identity gave out (NULL when it never did,
// or when the role may not read it).
constexpr const char* kLastNumber =
    "SELECT CASE WHEN has_sequence_privilege(s, 'SELECT') OR has_sequence_privilege(s, 'USAGE') "
    "THEN pg_sequence_last_value(s) END "
    "FROM (SELECT pg_get_serial_sequence('\"Contatos\"', 'ID')::regclass AS s) AS identity_sequence";
constexpr const char* kCount = "SELECT count(*) FROM \"Contatos\"";
// Every field at its index and the key after them, ten thousand at a time
// by keyset: in name order from the start or past a place, or in ID order
// past a number.
std::string selectContacts(const char* where, const char* order)
{
    return "SELECT " + fieldsql::columns(kIdField, "\"") + ", \"NomeChave\" FROM \"Contatos\" " + where + " ORDER BY "
        + order + " LIMIT 10000";
}

// COPY of every field, then the key, with the ID or without it.
std::string copyContacts(bool withIds)
{
    return "COPY \"Contatos\" (" + fieldsql::columns(withIds ? kIdField : kNomeField, "\"") + ", \"NomeChave\") FROM STDIN";
}

// Every file in one COPY inside one durable transaction, so that a failure
// or a cancel leaves the server's table as it was. The server gives every
// contact its number (a Paradox table's own are not kept here), but one
// phone book file alone into a table that never gave out a number
// (restoring a backup into a new table) keeps its numbers.
class PgBulkInsert final : public BulkInsert {
public:
    PgBulkInsert(Connection& connection, Duplicates duplicates)
        : m_connection(connection)
        , m_transaction(connection)
        , m_leaveOutDuplicates(duplicates == Duplicates::LeftOut)
        , m_copyWithIdsSql(copyContacts(true))
        , m_copyNewSql(copyContacts(false))
    {
    }

    ~PgBulkInsert() override
    {
        if (m_copying)
            m_connection.abortCopy();
    }

    Numbering numbering(ContactOrigin origin, bool onlySource) override
    {
        if (origin != ContactOrigin::PhoneBookFile || !onlySource || m_copying
            || !m_connection.exec(kNeverUsed).boolean(0, 0))
            return Numbering::New;
        // No other client inserts until this commits: the numbers kept and
        // the ones the server gives cannot meet.
        m_connection.execute("LOCK TABLE \"Contatos\" IN SHARE ROW EXCLUSIVE MODE");
        m_keepNumbers = m_connection.exec(kNeverUsed).boolean(0, 0);
        return m_keepNumbers ? Numbering::Kept : Numbering::New;
    }

    Added add(const ContactValues& values, const QByteArray& key, qint64 id) override
    {
        const bool withId = m_keepNumbers && id > 0;
        // A backup restored keeps every contact, as it was.
        const bool incoming = m_leaveOutDuplicates && !m_keepNumbers;
        if (m_copying && withId != m_copyWithIds) {
            m_copying = false;
            m_connection.endCopy();
        }
        if (!m_copying) {
            if (incoming && !m_incoming) {
                m_connection.execute(createIncoming().c_str());
                m_incoming = true;
            }
            m_connection.beginCopy(withId ? m_copyWithIdsSql.c_str() : incoming ? copyIncoming().c_str() : m_copyNewSql.c_str());
            m_copying = true;
            m_copyWithIds = withId;
        }
        m_row.clear();
        if (withId)
            m_row.push_back(QByteArray::number(id));
        for (int field = 1; field < kContactFieldCount; ++field)
            m_row.push_back(copyField(values[field]));
        // A name of marks alone folds to an empty key, which the server
        // holds as empty text, never as NULL.
        m_row.push_back(copyField(QString::fromUtf8(key), false));
        m_connection.copyRow(m_row);
        return withId ? Added::WithItsNumber : Added::WithNewNumber;
    }

    void countPast(qint64 lastNumber) override
    {
        if (!m_keepNumbers || lastNumber <= 0)
            return;
        endCopy();
        m_connection.exec(kSetIdentity, Params().integer(lastNumber));
    }

    std::optional<qint64> finish(const BulkProgress&) override
    {
        endCopy();
        if (!m_incoming)
            return 0;
        m_incoming = false;
        return m_connection.exec(addIncoming().c_str()).integer(0, 0);
    }

    void commit() override
    {
        endCopy();
        m_transaction.commit();
    }

private:
    void endCopy()
    {
        if (!m_copying)
            return;
        m_copying = false;
        m_connection.endCopy();
    }

    Connection& m_connection;
    Transaction m_transaction;
    const bool m_leaveOutDuplicates;
    bool m_incoming = false;  // contacts wait in ContatosChegando for finish()
    const std::string m_copyWithIdsSql;
    const std::string m_copyNewSql;
    std::vector<QByteArray> m_row;
    bool m_keepNumbers = false;
    bool m_copying = false;
    bool m_copyWithIds = false;
};

// --- The check's catalog queries -----------------------------------------------

constexpr const char* kTableExists = "SELECT to_regclass('\"Contatos\"') IS NOT NULL";
constexpr const char* kColumns =
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, a.attidentity, coalesce(c.collname, '') "
    "FROM pg_attribute a LEFT JOIN pg_collation c ON c.oid = a.attcollation "
    "WHERE a.attrelid = to_regclass('\"Contatos\"') AND a.attnum > 0 AND NOT a.attisdropped";
// Every usable index: its key columns in order and the first key's collation.
constexpr const char* kIndexes =
    "SELECT i.indisprimary, i.indisunique, i.indnkeyatts, "
    "(SELECT string_agg(a.attname::text, ',' ORDER BY k.n) FROM unnest(i.indkey::int2[]) WITH ORDINALITY AS k (attnum, n) "
    " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum), "
    "coalesce((SELECT collname FROM pg_collation WHERE oid = i.indcollation[0]), ''), am.amname "
    "FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid JOIN pg_am am ON am.oid = x.relam "
    "WHERE i.indrelid = to_regclass('\"Contatos\"') AND i.indisvalid AND i.indpred IS NULL AND i.indexprs IS NULL";
constexpr const char* kChangeTrigger =
    "SELECT count(*) FROM pg_trigger WHERE tgrelid = to_regclass('\"Contatos\"') AND tgname = 'ContatosAvisar' "
    "AND tgenabled <> 'D'";
constexpr const char* kIdCounts =
    "SELECT count(*), count(*) - count(DISTINCT \"ID\"), count(*) FILTER (WHERE \"ID\" IS NULL OR \"ID\" < 1) "
    "FROM \"Contatos\"";
constexpr const char* kKeysFrom =
    "SELECT \"ID\", \"Nome\", \"NomeChave\" FROM \"Contatos\" WHERE \"ID\" > $1 ORDER BY \"ID\" LIMIT 10000";

// A column as `create` makes it.
struct ExpectedColumn {
    const char* name;
    const char* type;
    bool notNull;
    bool identity;
    const char* collation;  // nullptr: any
    const char* described;  // how the problem names what it should be
};

// The six fields as `create` makes them, then the store's own columns.
std::vector<ExpectedColumn> expectedColumns()
{
    std::vector<ExpectedColumn> columns;
    for (const FieldDef& field : kContactFields)
        columns.push_back(field.kind == FieldKind::AutoInc
                              ? ExpectedColumn{field.name, "integer", true, true, nullptr, "integer GENERATED ALWAYS AS IDENTITY"}
                              : ExpectedColumn{field.name, "text", false, false, nullptr, "text"});
    columns.push_back({"NomeChave", "text", true, false, "C", "text COLLATE \"C\" NOT NULL"});
    columns.push_back({"Ficha", "uuid", false, false, nullptr, "uuid"});
    return columns;
}

// False when the rows cannot even be read.
bool checkStructure(Connection& connection, QStringList& problems)
{
    if (!connection.exec(kTableExists).boolean(0, 0)) {
        problems.append(UserText::noContactTable(kContactTable));
        return false;
    }
    bool readable = true;
    const Result columns = connection.exec(kColumns);
    for (const ExpectedColumn& expected : expectedColumns()) {
        int found = -1;
        for (int row = 0; row < columns.rows() && found < 0; ++row)
            if (columns.utf8(row, 0) == expected.name)
                found = row;
        if (found < 0) {
            problems.append(UserText::tr("column \"%1\" is missing").arg(QLatin1String(expected.name)));
            readable = readable && qstrcmp(expected.name, "Ficha") == 0;
            continue;
        }
        const bool identity = columns.utf8(found, 3) == "a";
        const bool matches = columns.utf8(found, 1) == expected.type
            && (!expected.notNull || columns.boolean(found, 2)) && identity == expected.identity
            && (expected.collation == nullptr || columns.utf8(found, 4) == expected.collation);
        if (!matches)
            problems.append(UserText::tr("column \"%1\" is not %2").arg(QLatin1String(expected.name), QLatin1String(expected.described)));
    }
    bool primaryKey = false, uniqueToken = false, orderIndex = false;
    const Result indexes = connection.exec(kIndexes);
    for (int row = 0; row < indexes.rows(); ++row) {
        const QByteArray keys = indexes.utf8(row, 3);
        const int keyCount = int(indexes.integer(row, 2));
        primaryKey = primaryKey || (indexes.boolean(row, 0) && keyCount == 1 && keys == "ID");
        uniqueToken = uniqueToken || (indexes.boolean(row, 1) && keyCount == 1 && keys == "Ficha");
        // Byte order on (NomeChave, ID): the order every computer reads in.
        orderIndex = orderIndex
            || (keyCount == 2 && keys.startsWith("NomeChave,ID") && indexes.utf8(row, 4) == "C"
                && indexes.utf8(row, 5) == "btree");
    }
    if (!primaryKey)
        problems.append(UserText::tr("column \"ID\" is not the table's primary key"));
    if (!uniqueToken)
        problems.append(UserText::tr("the unique index on \"Ficha\" is missing"));
    if (!orderIndex)
        problems.append(UserText::tr("its name order index on (\"NomeChave\", \"ID\") is missing"));
    if (connection.exec(kChangeTrigger).integer(0, 0) == 0)
        problems.append(UserText::tr("its change trigger \"ContatosAvisar\" is missing or disabled"));
    return readable;
}

} // namespace

std::unique_ptr<BulkInsert> PgContactStore::beginBulkInsert(Duplicates duplicates)
{
    if (m_readOnly)
        throw DatabaseError(QStringLiteral("%1: %2").arg(m_tableObject, readOnlyRefusal(readOnlyReason())));
    return std::make_unique<PgBulkInsert>(connection(), duplicates);
}

qint64 PgContactStore::readAll(ReadOrder order, const std::function<void(qint64)>& total, const ContactSink& each)
{
    Connection& live = connection();
    Transaction snapshot(live, kSnapshot);
    if (total)
        total(live.exec(kCount).integer(0, 0));
    const bool byName = order == ReadOrder::ByName;
    const std::string first = selectContacts("", "\"NomeChave\", \"ID\"");
    const std::string nextByName = selectContacts("WHERE (\"NomeChave\", \"ID\") > ($1, $2)", "\"NomeChave\", \"ID\"");
    const std::string fromId = selectContacts("WHERE \"ID\" > $1", "\"ID\"");
    std::optional<Result> rows(byName ? live.exec(first.c_str()) : live.exec(fromId.c_str(), Params().integer(0)));
    qint64 handed = 0;
    ContactBytes contact;
    QByteArray values[kContactFieldCount + 1];
    while (rows->rows() > 0) {
        for (int row = 0; row < rows->rows(); ++row) {
            contact.id = rows->integer(row, 0);
            for (int field = 1; field <= kContactFieldCount; ++field) {
                values[field] = rows->utf8(row, field);
                const std::string_view bytes(values[field].constData(), size_t(values[field].size()));
                if (field < kContactFieldCount)
                    contact.values[field] = bytes;
                else
                    contact.key = bytes;
            }
            each(contact);
            ++handed;
        }
        const int last = rows->rows() - 1;
        const qint64 id = rows->integer(last, 0);
        if (byName)
            rows.emplace(live.exec(nextByName.c_str(), Params().utf8(rows->utf8(last, kContactFieldCount)).integer(id)));
        else
            rows.emplace(live.exec(fromId.c_str(), Params().integer(id)));
    }
    snapshot.commit();
    return handed;
}

qint64 PgContactStore::lastNumber()
{
    const Result last = connection().exec(kLastNumber);
    return last.isNull(0, 0) ? 0 : last.integer(0, 0);
}

CheckReport PgContactStore::check()
{
    CheckReport report;
    Connection& connection = this->connection();
    Transaction snapshot(connection, kSnapshot);
    try {
        if (!checkStructure(connection, report.problems))
            return report;
        RowFaults faults;
        const Result counts = connection.exec(kIdCounts);
        faults.idsRepeated = counts.integer(0, 1);
        faults.idsOutOfRange = counts.integer(0, 2);
        std::optional<Result> rows(connection.exec(kKeysFrom, Params().integer(0)));
        while (rows->rows() > 0) {
            for (int row = 0; row < rows->rows(); ++row) {
                const QString nome = rows->text(row, 1);
                if (nome.isEmpty())
                    ++faults.withoutName;
                if (rows->utf8(row, 2) != foldedKey(nome).toUtf8())
                    ++faults.wrongKeys;
            }
            const qint64 lastId = rows->integer(rows->rows() - 1, 0);
            rows.emplace(connection.exec(kKeysFrom, Params().integer(lastId)));
        }
        report.contacts = counts.integer(0, 0);
        faults.appendTo(report.problems);
        snapshot.commit();
    } catch (const PgError& error) {
        // A table this user may not read is no finding about the table.
        if (error.fault() == EngineFault::Gone || error.sqlState() == "42501")
            throw;
        report.problems.append(error.message());
    }
    return report;
}

} // namespace ardelo::pg
