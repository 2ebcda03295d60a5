// ardelo-bench-pg-load CONNINFO FOLDER N...: puts the contacts of each
// generated phone book FOLDER/N/banco.db (and FOLDER/N/run/banco.db) into a
// database of its own on the server CONNINFO names (ardelo_N, ardelo_N_run),
// in ID order, with the same folded keys, and makes the links to them in
// FOLDER/pg/N/banco.db and FOLDER/pg/N/run/banco.db. Databases that already
// hold their contacts are kept (a cache).
#include "engine/Error.h"
#include "sqlite/ServerLink.h"
#include "pg/PgSchema.h"
#include "pg/Pq.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

// COPY's text format: backslash, tab and line ends escaped, NULL as \N.
void appendField(QByteArray& line, const unsigned char* text)
{
    // A null pointer is how sqlite3_column_text hands over a NULL column. It becomes \N, while an
    // empty text adds nothing to the line, so the two stay distinct on the server.
    if (text == nullptr) {
        line += "\\N";
        return;
    }
    // The text ends at its first zero byte. The four escaped bytes are ASCII and do not occur
    // inside a longer UTF-8 sequence, so going byte by byte leaves accented letters whole. A name
    // holding a real tab gets a backslash and a t, and the tab stays free to separate columns.
    for (const unsigned char* c = text; *c != 0; ++c) {
        switch (*c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += char(*c);
        }
    }
}

// Streams the rows of one SQLite book into the server's "Contatos" table, which must exist already
// and be empty for the counts to match afterwards. The ID is used for the order only and is not
// among the columns sent. A COPY that the server refuses or ends with an error is thrown as
// ardelo::Error.
void copyContacts(const QString& file, const QString& conninfo)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw ardelo::Error(QStringLiteral("cannot open %1").arg(file));
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave FROM Contatos ORDER BY ID",
                       -1, &rows, nullptr);
    ardelo::pg::Connection server(conninfo, conninfo);
    PGresult* start = PQexec(server.handle(), "COPY \"Contatos\" (\"Nome\", \"Telefone\", \"TelefoneComercial\", "
                                              "\"Celular\", \"Email\", \"NomeChave\") FROM STDIN");
    // PGRES_COPY_IN means the server now waits for data. The status is read before PQclear, which
    // frees the result.
    const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
    PQclear(start);
    if (!copying)
        throw ardelo::Error(QString::fromUtf8(PQerrorMessage(server.handle())));
    QByteArray chunk;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        for (int column = 0; column < 6; ++column) {
            if (column > 0)
                chunk += '\t';
            appendField(chunk, sqlite3_column_text(rows, column));
        }
        chunk += '\n';
        // Rows are sent in pieces of a little over 1 MiB, which keeps memory flat for large books
        // and the size well within an int.
        if (chunk.size() > (1 << 20)) {
            PQputCopyData(server.handle(), chunk.constData(), int(chunk.size()));
            chunk.clear();
        }
    }
    // Sends what is left since the last full piece; without it the final rows would be lost.
    PQputCopyData(server.handle(), chunk.constData(), int(chunk.size()));
    // A null message ends the copy normally. Any text here would make the server abandon it.
    PQputCopyEnd(server.handle(), nullptr);
    PGresult* done = PQgetResult(server.handle());
    const bool copied = PQresultStatus(done) == PGRES_COMMAND_OK;
    PQclear(done);
    // libpq takes no new command until PQgetResult has returned null, and the VACUUM below uses
    // this same connection.
    while (PGresult* rest = PQgetResult(server.handle()))
        PQclear(rest);
    sqlite3_finalize(rows);
    sqlite3_close(db);
    if (!copied)
        throw ardelo::Error(QString::fromUtf8(PQerrorMessage(server.handle())));
    // The visibility map lets reads in name order come from the index alone.
    server.execute("VACUUM (ANALYZE) \"Contatos\"");
}

// Returns the number of contacts in the database, or -1 when it is absent or cannot be counted. No
// real count is negative, so -1 makes the caller load the book.
qint64 contactsIn(ardelo::pg::Connection& admin, const QString& base, const QString& conninfo)
{
    if (admin.exec("SELECT 1 FROM pg_database WHERE datname = $1", ardelo::pg::Params().text(base)).rows() == 0)
        return -1;
    try {
        ardelo::pg::Connection server(conninfo, conninfo);
        return server.exec("SELECT count(*) FROM \"Contatos\"").integer(0, 0);
    } catch (const ardelo::Error&) {
        // A database without its table, as left by a run stopped between creating and filling it,
        // ends here and is made again.
        return -1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s CONNINFO FOLDER N...\n", argv[0]);
        return 2;
    }
    const QString conninfo = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    try {
        // CREATE and DROP DATABASE are sent from the postgres database, since a session cannot
        // drop the one it is connected to. The name is appended as a keyword, so CONNINFO must be
        // in keyword=value form.
        ardelo::pg::Connection admin(conninfo + QStringLiteral(" dbname=postgres"), QStringLiteral("server"));
        for (int i = 3; i < argc; ++i) {
            const QString n = QString::fromLatin1(argv[i]);
            for (const QString& kind : {QString(), QStringLiteral("run")}) {
                const QString file = QDir(folder).filePath(kind.isEmpty() ? n + QStringLiteral("/banco.db")
                                                                          : n + QStringLiteral("/run/banco.db"));
                if (!QFileInfo::exists(file))
                    continue;
                const QString base = kind.isEmpty() ? QStringLiteral("ardelo_%1").arg(n) : QStringLiteral("ardelo_%1_run").arg(n);
                const QString target = conninfo + QStringLiteral(" dbname=") + base;
                // Only the number of rows is compared. A book generated anew with the same count
                // keeps the database loaded before.
                if (contactsIn(admin, base, target) != n.toLongLong()) {
                    QElapsedTimer timer;
                    timer.start();
                    const QByteArray drop = "DROP DATABASE IF EXISTS " + base.toLatin1();
                    const QByteArray create = "CREATE DATABASE " + base.toLatin1();
                    // Two separate calls, because PostgreSQL refuses both statements inside a
                    // transaction block, and several statements sent as one string run as one.
                    admin.execute(drop.constData());
                    admin.execute(create.constData());
                    ardelo::pg::createPhoneBook(target);
                    copyContacts(file, target);
                    std::printf("loaded %s into %s in %.1f s\n", qPrintable(file), qPrintable(base), timer.elapsed() / 1000.0);
                }
                const QString link = QDir(folder).filePath(kind.isEmpty() ? QStringLiteral("pg/%1/banco.db").arg(n)
                                                                          : QStringLiteral("pg/%1/run/banco.db").arg(n));
                QFile::remove(link);  // the server's folder may have moved
                QDir().mkpath(QFileInfo(link).path());
                ardelo::serverlink::createLink(link, target);
            }
        }
    } catch (const ardelo::Error& error) {
        std::fprintf(stderr, "ardelo-bench-pg-load: %s\n", error.what());
        return 1;
    }
    return 0;
}
