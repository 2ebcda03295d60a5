/*
 * Streams a book's contacts in name order to the reader's callbacks. readContactsInNameOrder()
 * sends a book that names a server to readFromServer() and steps through a file's rows itself.
 * Both ways hold one snapshot, give the count first when asked, and pass views that last only for
 * the call.
 */
#include "ContactRows.h"

#include "BookAccess.h"
#include "Sqlite.h"
#include "pg/Pq.h"

#include <QByteArray>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace ardelo::io {

namespace {

constexpr const char* kCount = "SELECT count(*) FROM Contatos";
constexpr const char* kAll =
    "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email FROM Contatos ORDER BY NomeChave, ID";

// The contacts of a phone book on a server, in name order, read ten
// thousand at a time by keyset inside one read-only snapshot.
constexpr const char* kServerFirst =
    "SELECT \"ID\", \"Nome\", \"Telefone\", \"TelefoneComercial\", \"Celular\", \"Email\", \"NomeChave\" "
    "FROM \"Contatos\" ORDER BY \"NomeChave\", \"ID\" LIMIT 10000";
// The pair is compared as a row: NomeChave decides, and ID only between equal keys.
constexpr const char* kServerNext =
    "SELECT \"ID\", \"Nome\", \"Telefone\", \"TelefoneComercial\", \"Celular\", \"Email\", \"NomeChave\" "
    "FROM \"Contatos\" WHERE (\"NomeChave\", \"ID\") > ($1, $2) ORDER BY \"NomeChave\", \"ID\" LIMIT 10000";

// The text is asked for before its length, because that call may convert the value (ID is a
// number) and the length must be that of the converted text. NULL gives an empty view.
std::string_view column(sqlite3_stmt* statement, int index)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return text == nullptr ? std::string_view()
                           : std::string_view(text, size_t(sqlite3_column_bytes(statement, index)));
}

void readFromServer(const QString& server, const NameOrderReader& reader)
{
    pg::Connection connection(server, server);
    // Each batch is a statement of its own; REPEATABLE READ makes them all, and the count, see the
    // same contacts.
    pg::Transaction snapshot(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (reader.counted)
        reader.counted(connection.exec("SELECT count(*) FROM \"Contatos\"").integer(0, 0));
    std::optional<pg::Result> rows(connection.exec(kServerFirst));
    while (rows->rows() > 0) {
        for (int row = 0; row < rows->rows(); ++row) {
            // These arrays own the bytes the views point to, so they must outlive the call of
            // reader.row().
            QByteArray values[6];
            ContactFields fields;
            for (int field = 0; field < 6; ++field) {
                values[field] = rows->utf8(row, field);
                fields[field] = std::string_view(values[field].constData(), size_t(values[field].size()));
            }
            reader.row(fields);
        }
        // The next batch starts after this row, so contacts of one name split between batches are
        // neither repeated nor lost. Only an empty batch ends the loop: 25000 contacts take four
        // queries, giving 10000, 10000, 5000 and 0 rows.
        const int last = rows->rows() - 1;
        const QByteArray key = rows->utf8(last, 6);
        const qint64 id = rows->integer(last, 0);
        rows.emplace(connection.exec(kServerNext, pg::Params().utf8(key).integer(id)));
    }
    snapshot.commit();
}

} // namespace

void readContactsInNameOrder(const QString& book, const QString& bookLabel, const NameOrderReader& reader)
{
    if (const std::optional<QString> server = serverNamedBy(book)) {
        readFromServer(*server, reader);
        return;
    }
    const auto connection = openBookForReading(book, bookLabel);
    // One snapshot: a contact written meanwhile is either in or out, whole.
    sqlite::ReadTransaction snapshot(*connection);
    if (reader.counted) {
        sqlite::Query count = connection->query(kCount);
        reader.counted(count.step() ? count.integer(0) : 0);
    }
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(connection->handle(), kAll, -1, &statement, nullptr);
    // Owned before the result is checked, so an error here or a raise from the reader still
    // finalizes the statement, and does so before the snapshot ends.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    if (prepared != SQLITE_OK)
        connection->raise(prepared);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const ContactFields fields = {column(statement, 0), column(statement, 1), column(statement, 2),
                                      column(statement, 3), column(statement, 4), column(statement, 5)};
        reader.row(fields);
    }
    // The loop stops at whatever is not a row; without this check a read error would pass for the
    // end of the book.
    if (rc != SQLITE_DONE)
        connection->raise(rc);
}

} // namespace ardelo::io
