// The format version of a phone book file: a book made before the version
// was stamped opens and works unchanged (and is stamped where it may be
// written), a new book carries the version, a step of the format runs once
// and all or nothing, and a book of a newer format is only read.

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "sqlite/FormatVersion.h"
#include "sqlite/Schema.h"
#include "sqlite/Sqlite.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <sys/stat.h>

using robust::Contact;

namespace {

// Tests work on a copy of this book, because opening a writable one stamps it and would spoil it
// for the others.
const QString kTodaysBook = QStringLiteral(ARDELO_TEST_DATA "/banco-hoje.db");

QByteArray digest(const QString& path)
{
    // Covers every byte of the file, so any write to it shows. A failed opening is recorded as a
    // failure but does not end the test.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Names in the table's order, walked from the first.
QStringList namesInOrder(ardelo::ContactTable& table)
{
    QStringList names;
    table.MoveFirst();
    while (!table.HasNoRecords()) {
        names << table.field(1).text();
        // Tested after the name is taken and before moving, so the last contact is listed once and
        // the walk ends there; an empty table never enters the loop.
        if (table.atLast())
            break;
        table.MoveBy(1);
    }
    return names;
}

// Opens the table as it is constructed, so a failed opening throws out of the test. The table
// lives as long as this object, and tests that look at the file afterwards close it with an inner
// scope.
struct Opened {
    std::unique_ptr<ardelo::ContactTable> table = std::make_unique<ardelo::ContactTable>();
    explicit Opened(const QString& path)
    {
        table->setObjectName(QStringLiteral("Table1"));
        table->setTableName(path);
        table->open();
    }
};

TEST(Format, ABookOfTodayOpensTakesAContactAndIsStampedWhereItMayBeWritten)
{
    robust::TempFolder folder;
    const QString book = folder.file(QStringLiteral("banco.db"));
    ASSERT_TRUE(QFile::copy(kTodaysBook, book));
    // SQLite reports 0 for a file whose user_version was never set; this makes sure that the stamp
    // found later comes from the opening below.
    ASSERT_EQ(robust::Sql(book).scalar("PRAGMA user_version"), "0");
    {
        Opened opened(book);
        ASSERT_FALSE(opened.table->isReadOnly());
        // The order is not that of the bytes: in UTF-8 both accented letters sort after B, which
        // would put Bruno first.
        EXPECT_EQ(namesInOrder(*opened.table),
                  (QStringList{QStringLiteral("Álvaro Peçanha"), QStringLiteral("Bruno"), QStringLiteral("érica")}));
        EXPECT_EQ(robust::appendContact(*opened.table, Contact{0, QStringLiteral("Carla"), QStringLiteral("4444")}), 4);
    }
    EXPECT_EQ(robust::Sql(book).scalar("PRAGMA user_version"), std::to_string(ardelo::schema::kFormatVersion));
    EXPECT_EQ(robust::integrityCheck(book), "ok");
    const std::vector<Contact> contacts = robust::readContacts(book);
    ASSERT_EQ(contacts.size(), 4u);
    EXPECT_EQ(contacts[0], (Contact{1, QStringLiteral("Álvaro Peçanha"), QStringLiteral("011 5555-0101"), {}, {},
                                    QStringLiteral("alvaro@example.com")}));
    // Carla is last here although her name sorts before érica: this list follows the IDs, and hers
    // is 4.
    EXPECT_EQ(contacts[3], (Contact{4, QStringLiteral("Carla"), QStringLiteral("4444")}));

    // The companion command must also accept the book once it is stamped, and count the added
    // contact with the three old ones.
    QProcess check;
    check.start(QStringLiteral(ARDELO_BANCO), {QStringLiteral("check"), book});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    EXPECT_TRUE(check.readAllStandardOutput().contains("contacts: 4."));
}

TEST(Format, AReadOnlyBookOfTodayOpensForReadingAndIsLeftAsItWas)
{
    robust::TempFolder folder;
    const QString book = folder.file(QStringLiteral("banco.db"));
    ASSERT_TRUE(QFile::copy(kTodaysBook, book));
    ASSERT_EQ(::chmod(QFile::encodeName(book).constData(), 0444), 0);
    const QByteArray before = digest(book);
    {
        robust::FileModesBind modes;
        Opened opened(book);
        EXPECT_TRUE(opened.table->isReadOnly());
        EXPECT_EQ(namesInOrder(*opened.table).size(), 3);
    }
    // The version is kept in the file's header, so stamping the book would change the digest even
    // with all contacts untouched.
    EXPECT_EQ(digest(book), before);
}

// The structure's text as the file keeps it (sqlite_schema), object by object.
std::vector<std::string> storedStructure(const QString& path)
{
    robust::Sql sql(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* statement = nullptr;
    // Sorted, so that two books compare equal whatever order their objects were created in.
    EXPECT_EQ(sqlite3_prepare_v2(sql.handle(), "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    std::vector<std::string> objects;
    // The statement stays null if it could not be prepared; the loop is then skipped, and
    // finalizing null does nothing.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::string object;
        for (int column = 0; column < 4; ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            // SQLite keeps no SQL text for the indexes it makes by itself, and a null pointer must
            // not be appended to a string.
            object += text == nullptr ? "<null>" : reinterpret_cast<const char*>(text);
            object += '|';
        }
        objects.push_back(object);
    }
    sqlite3_finalize(statement);
    return objects;
}

// Older releases and the check read the statements a file keeps: a new book
// stores them exactly as a book made by an earlier build does.
TEST(Format, ANewBookStoresTheStructureOfABookOfTodayByteForByte)
{
    robust::TempFolder folder;
    const QString book = folder.file(QStringLiteral("banco.db"));
    ardelo::schema::createPhoneBook(book);
    // Read from a copy: even a reader leaves the log's files beside a book.
    const QString todays = folder.file(QStringLiteral("hoje.db"));
    ASSERT_TRUE(QFile::copy(kTodaysBook, todays));
    const std::vector<std::string> today = storedStructure(todays);
    // Two empty lists would be equal, so without this a failed reading of both books would pass.
    ASSERT_FALSE(today.empty());
    EXPECT_EQ(storedStructure(book), today);
}

TEST(Format, ANewBookCarriesTheVersionAndANewerOneIsOnlyRead)
{
    robust::TempFolder folder;
    const QString book = folder.file(QStringLiteral("banco.db"));
    ardelo::schema::createPhoneBook(book);
    EXPECT_EQ(robust::Sql(book).scalar("PRAGMA user_version"), std::to_string(ardelo::schema::kFormatVersion));

    // Plays the newer release by raising the version by one. The temporary connection is gone at
    // the end of the statement, before the table opens the book.
    robust::Sql(book).exec("PRAGMA user_version = " + std::to_string(ardelo::schema::kFormatVersion + 1));
    Opened opened(book);
    EXPECT_TRUE(opened.table->isReadOnly());
    // Caught by hand rather than with EXPECT_THROW because the message matters too: it must name
    // the newer release as the reason.
    try {
        opened.table->requireWritable();
        ADD_FAILURE() << "a book of a newer format was writable";
    } catch (const ardelo::DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("was made by a newer Ardelo"))) << error.message().toStdString();
    }
}

TEST(Format, AStepRunsOnceAndAFailingOneLeavesTheFileAsItWas)
{
    robust::TempFolder folder;
    const QString book = folder.file(QStringLiteral("banco.db"));
    ardelo::schema::createPhoneBook(book);
    // One above what a new book carries, so the step is still due when the first upgrade runs.
    const int next = ardelo::schema::kFormatVersion + 1;
    int runs = 0;
    const std::vector<ardelo::schema::FormatStep> steps{
        {next, [&](ardelo::sqlite::Connection& connection) {
             ++runs;
             connection.execute("CREATE TABLE Extra (x)");
         }},
    };
    {
        ardelo::sqlite::Connection connection(book, SQLITE_OPEN_READWRITE, book);
        // The first pass runs the step and raises the version; the second finds the book already
        // there, runs nothing and still returns true.
        for (int opening = 0; opening < 2; ++opening)
            EXPECT_TRUE(ardelo::schema::upgradeFormat(connection, steps, next));
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(ardelo::schema::formatVersion(connection), next);
        // Older than the file: nothing runs, and the caller is told.
        EXPECT_FALSE(ardelo::schema::upgradeFormat(connection, steps, ardelo::schema::kFormatVersion));

        // The first statement succeeds and the second fails for want of its table, so the step
        // breaks off with work already done that has to be undone.
        const std::vector<ardelo::schema::FormatStep> failing{
            {next + 1, [](ardelo::sqlite::Connection& c) {
                 c.execute("CREATE TABLE Half (x)");
                 c.execute("INSERT INTO Missing VALUES (1)");
             }},
        };
        EXPECT_THROW(ardelo::schema::upgradeFormat(connection, failing, next + 1), ardelo::EngineError);
        EXPECT_EQ(ardelo::schema::formatVersion(connection), next);
    }
    // One means Extra from the step that succeeded; two would mean that Half outlived the failed
    // one.
    EXPECT_EQ(robust::Sql(book).scalar("SELECT count(*) FROM sqlite_schema WHERE name IN ('Extra', 'Half')"), "1");
}

} // namespace
