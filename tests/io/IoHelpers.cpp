/*
 * Lets tests prepare phone books and other files in a temporary folder, then look at the results
 * from outside the application. Workspace creates the files, while the SQL helpers each take a
 * book's path and open a connection of their own, so calls share nothing but the file on disk.
 * Trouble in a helper is reported as a failure of the running test.
 */
#include "IoHelpers.h"

#include "sqlite/Schema.h"

#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace ardelo::test {

namespace {

// Opened without SQLITE_OPEN_CREATE, so a mistyped path does not leave a new empty database
// behind.
struct Db {
    sqlite3* handle = nullptr;
    explicit Db(const QString& path) { sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr); }
    ~Db() { sqlite3_close(handle); }
};

// NULL and empty text look the same once joined into a dump. The text is copied because SQLite's
// pointer lasts only until the next step or finalize.
QString column(sqlite3_stmt* statement, int i)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

} // namespace

Workspace::Workspace()
{
    // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
    EXPECT_TRUE(m_dir.isValid());
}

QString Workspace::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // The file is flushed and closed as it goes out of scope, so the caller gets the path of a
    // complete file.
    return file.fileName();
}

QString Workspace::book(const QString& name) const
{
    const QString file = path(name);
    schema::createPhoneBook(file);
    return file;
}

QString dumpBook(const QString& book)
{
    Db db(book);
    QStringList lines;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.handle,
                       "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave FROM Contatos ORDER BY ID "
                       "", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList fields;
        // Seven matches the columns of the SELECT, and both must change together.
        for (int i = 0; i < 7; ++i)
            fields.append(column(statement, i));
        lines.append(fields.join(QLatin1Char('|')));
    }
    // Finalized before the pointer is reused, and before Db closes the connection, which SQLite
    // refuses while a statement is open.
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db.handle, "SELECT group_concat(name || '=' || seq) FROM sqlite_sequence", -1, &statement, nullptr);
    // An aggregate without GROUP BY gives one row even over an empty table, so the line then reads
    // "sequence: " with nothing after it.
    if (sqlite3_step(statement) == SQLITE_ROW)
        lines.append(QStringLiteral("sequence: ") + column(statement, 0));
    sqlite3_finalize(statement);
    return lines.join(QLatin1Char('\n'));
}

QList<Contact> contactsOf(const QString& book)
{
    Db db(book);
    QList<Contact> contacts;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.handle, "SELECT Nome, Telefone, TelefoneComercial, Celular, Email FROM Contatos", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Contact contact;
        for (int i = 0; i < 5; ++i)
            contact.append(column(statement, i));
        contacts.append(contact);
    }
    sqlite3_finalize(statement);
    // The separator keeps field borders in the comparison: "a","bc" and "ab","c" would both join
    // to "abc" without it.
    std::sort(contacts.begin(), contacts.end(),
              [](const Contact& a, const Contact& b) { return a.join(QChar(1)) < b.join(QChar(1)); });
    return contacts;
}

void execSql(const QString& book, const QString& sql)
{
    Db db(book);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db.handle, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

// Empty phones and e-mail are stored as NULL, an empty name as empty text. A short list is
// allowed, as value() yields an empty string past its end.
void addRaw(const QString& book, const Contact& contact)
{
    Db db(book);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.handle,
                       "INSERT INTO Contatos (Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave) "
                       "VALUES (?1, nullif(?2, ''), nullif(?3, ''), nullif(?4, ''), nullif(?5, ''), ?6)",
                       -1, &statement, nullptr);
    QList<QByteArray> keep;
    for (int i = 0; i < 5; ++i) {
        keep.append(contact.value(i).toUtf8());
        // SQL parameters count from 1, fields from 0.
        sqlite3_bind_text(statement, i + 1, keep.back().constData(), int(keep.back().size()), SQLITE_TRANSIENT);
    }
    const QByteArray key = schema::foldedKey(contact.value(0)).toUtf8();
    sqlite3_bind_text(statement, 6, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

int runProgram(const QString& program, const QStringList& arguments, QByteArray* out, QByteArray* err,
               const QString& workingDir)
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    if (out != nullptr)
        *out = process.readAllStandardOutput();
    if (err != nullptr)
        *err = process.readAllStandardError();
    // A crashed program gives -1, so it cannot pass for an exit code of 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace ardelo::test
