// A writer killed in the middle of a transaction in rollback-journal mode
// (always on a shared drive; on a local disk when another program switched
// the write-ahead log off) leaves the file half-written and a "hot" journal
// beside it that undoes the half. Whoever reads the file next must undo it
// first, or refuse: never read the half-written file.

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "table/Field.h"
#include "sqlite/Schema.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using robust::Child;

namespace {

constexpr int kContacts = 5000;

// A phone book of kContacts ("Contato <n>", phone <n>) in rollback-journal
// mode, with its keys in place.
void makeRollbackBook(const QString& path)
{
    ardelo::schema::createPhoneBook(path);
    {
        robust::Sql shell(path);
        shell.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(kContacts)
                   + ") INSERT INTO Contatos (Nome, Telefone) SELECT 'Contato ' || x, x FROM n");
    }
    {
        ardelo::ContactTable keys;  // a writer's first read sets the keys
        keys.setTableName(path);
        keys.open();
    }
    robust::Sql(path).exec("PRAGMA journal_mode=DELETE");
}

// A child process rewrites every phone in one transaction, with a cache
// so small that changed pages reach the file before the commit, and dies.
void killWriterMidTransaction(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA cache_size=10; BEGIN; UPDATE Contatos SET Telefone = hex(randomblob(40))", nullptr, nullptr,
                     nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    struct stat journal {};
    ASSERT_EQ(::stat((native + "-journal").constData(), &journal), 0) << "no journal was left";
    ASSERT_GT(journal.st_size, 0);
}

// Every contact as the window lists it, in name order.
int listedContacts(ardelo::ContactTable& table, int* wrongPhones)
{
    int listed = 0;
    *wrongPhones = 0;
    table.MoveFirst();
    for (;;) {
        ++listed;
        if (QStringLiteral("Contato ") + table.field(2).text() != table.field(1).text())
            ++*wrongPhones;
        if (table.atLast())
            return listed;
        table.MoveBy(1);
    }
}

bool allContactsStored(const QString& path)
{
    const auto contacts = robust::readContacts(path);
    if (contacts.size() != size_t(kContacts))
        return false;
    for (const auto& contact : contacts)
        if (contact.nome != QStringLiteral("Contato ") + contact.telefone)
            return false;
    return true;
}

const char* const kRefusal = "another program was interrupted while writing it";

} // namespace

// A window that may write the file, read-only for another reason (here a
// second name), undoes the half first and lists every contact; one that
// may not write it says why it cannot open it, and leaves the journal for
// one that can.
TEST(InterruptedWrite, AReadOnlyWindowUndoesTheHalfOrRefuses)
{
    struct Case {
        const char* what;
        bool mayWrite;
    };
    for (const Case& c : {Case{"read-only for a second name", true}, Case{"may not write the file", false}}) {
        SCOPED_TRACE(c.what);
        robust::TempFolder folder;
        const QString path = folder.file(QStringLiteral("banco.db"));
        makeRollbackBook(path);
        killWriterMidTransaction(path);
        if (c.mayWrite)
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder.file(QStringLiteral("outro.db"))).constData()), 0);
        else
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        {
            robust::FileModesBind modes;
            ardelo::ContactTable table;
            table.setObjectName(QStringLiteral("Table1"));
            table.setTableName(path);
            if (c.mayWrite) {
                table.open();
                EXPECT_TRUE(table.isReadOnly());
                int wrongPhones = 0;
                EXPECT_EQ(listedContacts(table, &wrongPhones), kContacts);
                EXPECT_EQ(wrongPhones, 0);
                EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
            } else {
                try {
                    table.open();
                    ADD_FAILURE() << "opened a half-written file";
                } catch (const ardelo::Error& error) {
                    EXPECT_NE(std::string(error.what()).find(kRefusal), std::string::npos) << error.what();
                }
                EXPECT_TRUE(QFile::exists(path + QStringLiteral("-journal")));
            }
        }
        ::chmod(QFile::encodeName(path).constData(), 0600);
        EXPECT_EQ(robust::integrityCheck(path), "ok");  // a connection that may write undoes it
        EXPECT_TRUE(allContactsStored(path));
    }
}

#ifdef ARDELO_BANCO
// backup, check and export: by whoever may write the file, after undoing
// the half; by a user who may only read it, a refusal that says why, and
// no copy.
TEST(InterruptedWrite, CommandsUndoTheHalfOrRefuse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a command as another user needs root";
    struct Command {
        const char* name;
        std::vector<std::string> arguments;  // {book} and {out} replaced
    };
    const std::vector<Command> commands = {
        {"backup", {"backup", "--from", "{book}", "{out}"}},
        {"check", {"check", "{book}"}},
        {"export", {"export", "--format", "csv", "--from", "{book}", "-o", "{out}"}},
    };
    for (const bool mayWrite : {true, false}) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.name) + (mayWrite ? " by the owner" : " by a reader"));
            robust::TempFolder folder;
            ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
            const QString path = folder.file(QStringLiteral("banco.db"));
            const QString out = folder.file(QStringLiteral("saida"));
            makeRollbackBook(path);
            ::chmod(QFile::encodeName(path).constData(), 0644);
            killWriterMidTransaction(path);
            std::vector<std::string> arguments;
            if (!mayWrite)
                arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", ARDELO_BANCO};
            for (std::string argument : command.arguments)
                arguments.push_back(argument == "{book}" ? path.toStdString() : argument == "{out}" ? out.toStdString() : argument);
            robust::Child banco(mayWrite ? std::string(ARDELO_BANCO) : std::string("/usr/bin/setpriv"),
                                arguments);
            std::string said;
            for (const std::string& line : banco.drainLines())
                said += line + "\n";
            const int status = banco.wait();
            if (mayWrite) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
                if (std::string(command.name) == "backup") {
                    EXPECT_EQ(robust::integrityCheck(out), "ok");
                    EXPECT_TRUE(allContactsStored(out));
                }
                if (std::string(command.name) == "export") {
                    QFile exported(out);
                    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
                    EXPECT_EQ(exported.readAll().count("\r\n"), kContacts + 1);
                }
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << said;
                EXPECT_FALSE(QFile::exists(out)) << said;
                EXPECT_TRUE(QFile::exists(path + QStringLiteral("-journal")));
            }
            EXPECT_EQ(robust::integrityCheck(path), "ok");
            EXPECT_TRUE(allContactsStored(path));
        }
    }
}
#endif

#ifdef ARDELO_BANCO
namespace {

void removeMade(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Runs the command to its end; its exit status.
int runToEnd(const std::vector<std::string>& arguments)
{
    Child command(ARDELO_BANCO, arguments);
    command.drainLines();
    return command.wait();
}

// What lies under `path` after a command that makes it was killed:
// nothing, or the whole phone book with `contacts` contacts.
std::string wholeOrAbsent(const QString& path, size_t contacts)
{
    if (!QFile::exists(path))
        return "absent";
    const std::string integrity = robust::integrityCheck(path);
    if (integrity != "ok")
        return "damaged: " + integrity;
    try {
        const size_t found = robust::readContacts(path).size();
        return found == contacts ? "whole" : "holds " + std::to_string(found) + " contacts";
    } catch (const std::exception& error) {
        return std::string("not a phone book: ") + error.what();
    }
}

} // namespace

// create, import into a new phone book and backup, killed at points spread
// over their run: what they leave under the new name is nothing or the
// whole phone book, and the next run of the same command is not blocked.
TEST(InterruptedCommands, LeaveTheWholeNewFileOrNone)
{
    robust::TempFolder folder;
    const QString source = folder.file(QStringLiteral("banco.db"));
    makeRollbackBook(source);
    robust::Sql(source).exec("PRAGMA journal_mode=WAL");
    const QString csv = folder.file(QStringLiteral("contatos.csv"));
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Nome;Telefone\r\n");
        for (int i = 0; i < kContacts; ++i)
            file.write(QStringLiteral("Importado %1;%1\r\n").arg(i).toUtf8());
    }
    const QString made = folder.file(QStringLiteral("novo.db"));
    struct Command {
        const char* name;
        std::vector<std::string> arguments;
        size_t contacts;
    };
    const std::vector<Command> commands = {
        {"create", {"create", made.toStdString()}, 0},
        {"import into a new phone book", {"import", "--into", made.toStdString(), csv.toStdString()}, size_t(kContacts)},
        {"backup", {"backup", "--from", source.toStdString(), made.toStdString()}, size_t(kContacts)},
    };
    constexpr int kPoints = 8;
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(runToEnd(command.arguments), 0);
        const auto duration = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(wholeOrAbsent(made, command.contacts), "whole");
        removeMade(made);
        for (int point = 0; point < kPoints; ++point) {
            SCOPED_TRACE(point);
            {
                Child command_(ARDELO_BANCO, command.arguments);
                std::this_thread::sleep_for(duration * point / kPoints);
                command_.kill9();
                command_.wait();
            }
            const std::string left = wholeOrAbsent(made, command.contacts);
            EXPECT_TRUE(left == "absent" || left == "whole") << left;
            removeMade(made);
        }
        // Nothing left in the way: the command runs again.
        EXPECT_EQ(runToEnd(command.arguments), 0);
        EXPECT_EQ(wholeOrAbsent(made, command.contacts), "whole");
        removeMade(made);
    }
    EXPECT_EQ(robust::integrityCheck(source), "ok");
}
#endif
