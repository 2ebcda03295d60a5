// Writes the fuzz target's seed corpus into a folder: an empty phone book,
// one with rows, and SQLite files that are nearly phone books.
//
//   make_fuzz_seeds <folder>

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "table/Field.h"
#include "sqlite/Schema.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Fills one folder with starting files for a fuzz run, some of them real phone books and some only
// close to one. The real ones are made through the store's own calls, so they carry its true
// schema. The near misses are raw SQL: one table without the Email column, one under another name.
// Both helpers delete an old file first, so a second run builds the same content instead of adding
// to it. An ardelo::Error ends main with 1 before the raw files are written.
void plainSqlite(const QString& path, const char* sql)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void phoneBookWithRows(const QString& path)
{
    QFile::remove(path);
    ardelo::schema::createPhoneBook(path);
    ardelo::ContactTable table;
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(path);
    table.open();
    // Accents, lower case, Greek, an emoji, an apostrophe and the LIKE signs % and _ each take
    // another path through name keys and searches. The phones run from 1000 to 1007.
    const char* names[] = {"Ana", "Álvaro", "bruno", "Ελένη", "😀 Sorriso", "O'Brien", "50% off", "a_b"};
    int i = 0;
    for (const char* name : names) {
        table.AppendBlank();
        table.field(1).setText(QString::fromUtf8(name));
        table.field(2).setText(QString::number(1000 + i++));
        table.field(5).setText(QStringLiteral("x@exemplo.com"));
        table.WritePending();
    }
    // Closed before the sidecar is removed, so that the table is done with its lock file.
    table.close();
    QFile::remove(path + QStringLiteral("-lock"));  // the record-lock sidecar is not a seed
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    try {
        QFile::remove(folder.filePath(QStringLiteral("empty.db")));
        ardelo::schema::createPhoneBook(folder.filePath(QStringLiteral("empty.db")));
        phoneBookWithRows(folder.filePath(QStringLiteral("rows.db")));
    } catch (const ardelo::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    plainSqlite(folder.filePath(QStringLiteral("no-email.db")),
                "CREATE TABLE Contatos (ID INTEGER PRIMARY KEY AUTOINCREMENT, Nome TEXT, Telefone TEXT,"
                " TelefoneComercial TEXT, Celular TEXT, NomeChave TEXT);"
                "INSERT INTO Contatos (Nome, NomeChave) VALUES ('Ana', 'ana');");
    plainSqlite(folder.filePath(QStringLiteral("other-table.db")), "CREATE TABLE Agenda (Nome TEXT); INSERT INTO Agenda VALUES ('x');");
    return 0;
}
