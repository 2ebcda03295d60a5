/*
 * Copies the contact table of a PostgreSQL server into a new SQLite phone book file, and checks
 * that table for faults without changing it. Both jobs read inside one read-only transaction and
 * walk the rows in pages, each starting after the last ID of the page before. The backup reads its
 * first page before it creates the file, then fills the file in one SQLite transaction and removes
 * it if the filling fails. The check looks at the catalog first and goes on to the rows when that
 * finds them readable.
 */
#include "ServerMaintenance.h"

#include "Error.h"
#include "FileSystem.h"
#include "Schema.h"
#include "Sqlite.h"
#include "pg/Pq.h"
#include "UserText.h"

#include <QFile>

#include <algorithm>
#include <optional>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace ardelo::io {

namespace {

// REPEATABLE READ lets every statement see what the first one saw. The pages depend on it: under
// READ COMMITTED each page could show a newer state, and the copy would mix contacts from
// different moments.
constexpr const char* kSnapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

// The highest number the table's identity gave out (NULL when it never did,
// or when the role may not read it); read inside the snapshot, so at least
// every ID the snapshot holds.
constexpr const char* kLastNumber =
    "SELECT CASE WHEN has_sequence_privilege(s, 'SELECT') OR has_sequence_privilege(s, 'USAGE') "
    "THEN pg_sequence_last_value(s) END "
    "FROM (SELECT pg_get_serial_sequence('\"Contatos\"', 'ID')::regclass AS s) AS identity_sequence";
// Whole contacts in ID order, ten thousand at a time.
constexpr const char* kContactsFrom =
    "SELECT \"ID\", \"Nome\", \"Telefone\", \"TelefoneComercial\", \"Celular\", \"Email\", \"NomeChave\" "
    "FROM \"Contatos\" WHERE \"ID\" > $1 ORDER BY \"ID\" LIMIT 10000";
constexpr const char* kInsertCopy =
    "INSERT INTO Contatos (ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// AUTOINCREMENT's counter: the copy, opened as a file, never gives again a
// number the server gave out.
// (sqlite_sequence has no key: one row per table, updated or added.)
constexpr const char* kRaiseCounter = "UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = 'Contatos'";
constexpr const char* kAddCounter = "INSERT INTO sqlite_sequence (name, seq) VALUES ('Contatos', ?1)";

// --- The check's catalog queries -----------------------------------------------

constexpr const char* kTableExists = "SELECT to_regclass('\"Contatos\"') IS NOT NULL";
// format_type spells out the modifier too, so a varchar(80) column reads "character varying(80)"
// and does not match "text". attidentity is 'a' for GENERATED ALWAYS.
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
// The second count is the rows beyond the first of each ID. DISTINCT ignores NULL, so a row
// without an ID counts there and in the third: IDs 1, 2, 2 and NULL give 4, then 4 - 2 = 2, then
// 1.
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

constexpr ExpectedColumn kExpectedColumns[] = {
    {"ID", "integer", true, true, nullptr, "integer GENERATED ALWAYS AS IDENTITY"},
    {"Nome", "text", false, false, nullptr, "text"},
    {"Telefone", "text", false, false, nullptr, "text"},
    {"TelefoneComercial", "text", false, false, nullptr, "text"},
    {"Celular", "text", false, false, nullptr, "text"},
    {"Email", "text", false, false, nullptr, "text"},
    {"NomeChave", "text", true, false, "C", "text COLLATE \"C\" NOT NULL"},
    {"Ficha", "uuid", false, false, nullptr, "uuid"},
};

// False when the rows cannot even be read.
bool checkStructure(pg::Connection& connection, QStringList& problems)
{
    // to_regclass gives NULL for an unknown table instead of an error, which would abort the
    // transaction.
    if (!connection.exec(kTableExists).boolean(0, 0)) {
        problems.append(UserText::tr("it has no contact table \"%1\"").arg(QLatin1String(schema::kContactTable)));
        return false;
    }
    bool readable = true;
    const pg::Result columns = connection.exec(kColumns);
    for (const ExpectedColumn& expected : kExpectedColumns) {
        int found = -1;
        for (int row = 0; row < columns.rows() && found < 0; ++row)
            if (columns.utf8(row, 0) == expected.name)
                found = row;
        if (found < 0) {
            problems.append(UserText::tr("column \"%1\" is missing").arg(QLatin1String(expected.name)));
            // The check goes on without Ficha, which no query over the rows names; any other
            // missing column ends it before the rows are read.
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
    const pg::Result indexes = connection.exec(kIndexes);
    for (int row = 0; row < indexes.rows(); ++row) {
        const QByteArray keys = indexes.utf8(row, 3);
        // Counts key columns alone, while `keys` lists INCLUDE columns as well: (NomeChave, ID)
        // INCLUDE (Nome) gives 2 and "NomeChave,ID,Nome". Hence the prefix test for the order
        // index.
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

void backupServerPhoneBook(const QString& server, const QString& copy)
{
    pg::Connection connection(server, server);
    pg::Transaction snapshot(connection, kSnapshot);
    std::optional<pg::Result> rows;
    qint64 lastNumber = 0;
    // Read before the file exists: a server without the table, or one that refuses the role, fails
    // here with nothing to remove.
    try {
        rows.emplace(connection.exec(kContactsFrom, pg::Params().integer(0)));
        const pg::Result last = connection.exec(kLastNumber);
        lastNumber = last.isNull(0, 0) ? 0 : last.integer(0, 0);
    } catch (const pg::PgError& error) {
        // Gone passes unchanged; other faults are raised again with the server's name, keeping
        // their SQL state and fault.
        if (error.fault() == EngineFault::Gone)
            throw;
        throw pg::PgError(UserText::tr("Cannot read the phone book on the server \"%1\": %2").arg(server, error.message()),
                          error.sqlState(), error.fault());
    }
    // Made with O_EXCL, and by the same code as every phone book file.
    schema::createPhoneBook(copy);
    // createPhoneBook stays outside the try: it fails when `copy` exists, and the handler below
    // would then delete a file that was there before.
    try {
        sqlite::Connection target(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, copy);
        target.execute("PRAGMA synchronous=FULL");
        {
            // This scope ends before the checkpoint, which SQLite refuses while the connection's
            // own write transaction is open.
            sqlite::Transaction writing(target);
            qint64 highest = lastNumber;
            while (rows->rows() > 0) {
                for (int row = 0; row < rows->rows(); ++row) {
                    sqlite::Query insert = target.query(kInsertCopy);
                    insert.bind(1, rows->integer(row, 0));
                    for (int field = 1; field < 6; ++field)
                        insert.bind(field + 1, rows->text(row, field));
                    insert.bindText(7, rows->utf8(row, 6));
                    insert.run();
                }
                // Rows come in ID order, so the last one holds the page's highest ID.
                const qint64 lastId = rows->integer(rows->rows() - 1, 0);
                highest = std::max(highest, lastId);
                rows.emplace(connection.exec(kContactsFrom, pg::Params().integer(lastId)));
            }
            if (highest > 0) {
                // The inserts lift the counter just to the highest ID copied. If the server gave
                // out 50 and its highest contact left is 42, `highest` is 50, seq goes from 42 to
                // 50, and the file's next new contact gets 51.
                target.query(kRaiseCounter).bind(1, highest).run();
                // No row was updated, so the table has no counter yet: SQLite adds one at the
                // first insert, and a server whose contacts were all deleted has a last number but
                // no rows to insert.
                if (target.changes() == 0)
                    target.query(kAddCounter).bind(1, highest).run();
            }
            writing.commit();
        }
        // Durable, and in the one file, before it is reported done.
        sqlite::Query checkpoint = target.query("PRAGMA wal_checkpoint(TRUNCATE)");
        checkpoint.step();
    } catch (...) {
        // The connection was declared inside the try, so it is already destroyed when its files
        // are removed.
        files::removeWithJournals(copy);
        throw;
    }
    snapshot.commit();
    files::syncToDisk(copy);
}

// A PgError met while reading becomes a problem in the report, unless its fault is Gone;
// connecting happens outside the try, so its failure raises. A missing name order index is told
// among the problems, not through orderIndexMissing.
CheckReport checkServerPhoneBook(const QString& server)
{
    CheckReport report;
    pg::Connection connection(server, server);
    pg::Transaction snapshot(connection, kSnapshot);
    try {
        if (!checkStructure(connection, report.problems))
            return report;
        RowFaults faults;
        const pg::Result counts = connection.exec(kIdCounts);
        faults.idsRepeated = counts.integer(0, 1);
        faults.idsOutOfRange = counts.integer(0, 2);
        std::optional<pg::Result> rows(connection.exec(kKeysFrom, pg::Params().integer(0)));
        while (rows->rows() > 0) {
            for (int row = 0; row < rows->rows(); ++row) {
                const QString nome = rows->text(row, 1);
                if (nome.isEmpty())
                    ++faults.withoutName;
                // Folded anew from the name and compared as UTF-8 bytes, so a key left from an
                // earlier name counts as wrong.
                if (rows->utf8(row, 2) != schema::foldedKey(nome).toUtf8())
                    ++faults.wrongKeys;
            }
            const qint64 lastId = rows->integer(rows->rows() - 1, 0);
            rows.emplace(connection.exec(kKeysFrom, pg::Params().integer(lastId)));
        }
        // Set once every page is read: a check cut short by an error reports 0 contacts and leaves
        // out the row faults counted so far.
        report.contacts = counts.integer(0, 0);
        faults.appendTo(report.problems);
        snapshot.commit();
    } catch (const pg::PgError& error) {
        if (error.fault() == EngineFault::Gone)
            throw;
        report.problems.append(error.message());
    }
    return report;
}

} // namespace ardelo::io
