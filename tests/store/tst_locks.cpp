// Record locks and concurrent writers: between two tables in one process and
// between two processes (this test binary started again in a helper mode),
// on both engines; and on a file, whatever path reached it.
#include "PhoneBookFixture.h"
#include "StoreHelpers.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// The tests compare the whole message with what errorOf returns, so a failure for another reason
// than a held lock does not pass as one.
const QString kLocked = QStringLiteral("Record locked by another user.");

bool find(ContactTable& table, const char* name)
{
    return table.FindNamePrefix(QStringLiteral("Nome"), QLatin1String(name));
}

// A helper process started from this binary; its first output line is read
// before the constructor returns.
class Helper {
public:
    // Returns as soon as the child is started and reads nothing itself: a test that needs the
    // helper to have got somewhere waits for it with readLine.
    explicit Helper(const QStringList& arguments)
    {
        int channel[2];
        // Without a pipe there is no child and no stream: m_pid stays -1 and m_output null, so
        // readLine gives a null string and the destructor does nothing.
        if (pipe(channel) != 0)
            return;
        // The argument list is finished before the fork, leaving the child little more to do than
        // exec. Every string is in owned before a pointer into it is taken, since argv keeps just
        // the pointers.
        std::vector<QByteArray> owned{QByteArray("/proc/self/exe")};
        for (const QString& argument : arguments)
            owned.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& argument : owned)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // If fork fails, m_pid is -1 and the parent goes on: with the write end closed below, the
        // first readLine meets the end of the stream and returns a null string.
        m_pid = fork();
        if (m_pid == 0) {
            // The child's standard output becomes the pipe before both original ends are closed,
            // so what the helper prints reaches the parent.
            dup2(channel[1], STDOUT_FILENO);
            close(channel[0]);
            close(channel[1]);
            execv("/proc/self/exe", argv.data());
            // Reached when exec failed. _exit skips the exit handlers and the stdio buffers copied
            // from the test process, which would otherwise run or be written out twice.
            _exit(127);
        }
        // The parent has to drop its copy of the write end; while it is open, fgets would block
        // for good on a helper that died without printing.
        close(channel[1]);
        m_output = fdopen(channel[0], "r");
    }
    ~Helper()
    {
        // The check matters because kill takes 0 and -1 as groups of processes, not as one child.
        // After a successful wait m_pid is 0, and there is nothing left to end.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            wait();
        }
        if (m_output != nullptr)
            fclose(m_output);
    }
    QString readLine()
    {
        // Blocks until a line, the end of the stream or 255 characters have come. A null string
        // means that no output came; a line the helper printed comes back without its newline.
        char line[256] = {};
        if (m_output == nullptr || fgets(line, sizeof line, m_output) == nullptr)
            return QString();
        return QString::fromLocal8Bit(line).trimmed();
    }
    // Returns the raw status of waitpid, not an exit code. Setting m_pid to 0 once the child is
    // reaped keeps the destructor from signalling a process number the system may have given to
    // another process; a second call returns 0.
    int wait()
    {
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid)
            m_pid = 0;
        return status;
    }
    // SIGKILL cannot be caught, so nothing in the helper gets to release its lock in an orderly
    // way. Call it while the child is running and not yet waited for.
    void killHard() { kill(m_pid, SIGKILL); }

private:
    // -1 until a child is started, its process number while it has not been reaped, 0 afterwards.
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
};

class RecordLocks : public EngineTest {};
class EditSave : public EngineTest {};
class ConcurrentWriters : public EngineTest {};

} // namespace

ON_BOTH_ENGINES(RecordLocks);
ON_BOTH_ENGINES(EditSave);
ON_BOTH_ENGINES(ConcurrentWriters);

TEST_P(RecordLocks, TwoTablesInOneProcess)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
    auto first = book.open();
    // Both tables open on the first contact in name order, Ana, so the two calls of StartEdit
    // below meet on one record without a search.
    auto second = book.open();

    first->StartEdit();  // Ana
    EXPECT_EQ(errorOf([&] { second->StartEdit(); }), kLocked);
    EXPECT_EQ(second->state(), RecordState::Browsing);
    // Deleting needs the record free just as editing does; the count of 2 shows that the refused
    // delete left the row in place.
    EXPECT_EQ(errorOf([&] { second->DeleteCurrent(); }), kLocked);
    EXPECT_EQ(book.count(), 2);

    ASSERT_TRUE(find(*second, "Bruno"));
    second->StartEdit();  // another record is free
    second->DiscardPending();

    first->field(2).setText(QStringLiteral("123"));
    first->WritePending();  // writing releases
    ASSERT_TRUE(find(*second, "Ana"));
    second->StartEdit();
    // The edit starts from the phone that first has just written, not from the one second saw when
    // it opened.
    EXPECT_EQ(second->field(2).text(), QStringLiteral("123"));
    EXPECT_EQ(errorOf([&] { first->StartEdit(); }), kLocked);
    second->DiscardPending();  // discarding releases
    first->StartEdit();
    first->close();  // closing releases
    // second has stayed on Ana since its own discard, so this is the record that first held until
    // it was closed.
    second->StartEdit();
    second->DiscardPending();
    EXPECT_EQ(second->state(), RecordState::Browsing);
}

TEST_P(RecordLocks, TwoTablesEditOnePhoneBookWithoutLosingOrOverwriting)
{
    PhoneBook book(engine());
    auto mine = book.open();
    // Opened while the phone book is still empty: the searches below must find contacts that the
    // other table added later.
    auto theirs = book.open();
    addContact(*mine, QStringLiteral("Ana"), QStringLiteral("1"));
    addContact(*mine, QStringLiteral("Bruno"), QStringLiteral("2"));

    ASSERT_TRUE(find(*mine, "Ana"));
    mine->StartEdit();
    ASSERT_TRUE(find(*theirs, "Ana"));
    EXPECT_EQ(errorOf([&] { theirs->StartEdit(); }), kLocked);
    ASSERT_TRUE(find(*theirs, "Bruno"));
    theirs->StartEdit();
    theirs->field(2).setText(QStringLiteral("22"));
    mine->field(2).setText(QStringLiteral("11"));
    // Two edits are pending at once here, on different contacts. Each save must write its own row
    // alone: 11 for Ana and 22 for Bruno, whichever comes first.
    mine->WritePending();
    theirs->WritePending();
    addContact(*theirs, QStringLiteral("Carla"), QStringLiteral("3"));

    // Every change is there for both.
    for (ContactTable* table : {mine.get(), theirs.get()}) {
        EXPECT_EQ(allNames(*table), (QStringList{"Ana", "Bruno", "Carla"}));
        QStringList phones;
        // allNames has walked the table, so the phones are read from the start again. The third
        // MoveBy of the loop runs on the last contact and has nowhere to go.
        table->MoveFirst();
        for (int i = 0; i < 3; ++i, table->MoveBy(1))
            phones << table->field(2).text();
        EXPECT_EQ(phones, (QStringList{"11", "22", "3"}));
    }
}

TEST_P(RecordLocks, HeldByAnotherProcessUntilItIsKilled)
{
    PhoneBook book(engine());
    book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
    auto table = book.open();
    Helper holder({QStringLiteral("--hold-lock"), book.path(), QStringLiteral("Bruno")});
    // Waiting for this line puts the helper's lock before the attempt below; without it the test
    // would race with the start of the helper.
    ASSERT_EQ(holder.readLine(), QStringLiteral("locked"));

    ASSERT_TRUE(find(*table, "Bruno"));
    EXPECT_EQ(errorOf([&] { table->StartEdit(); }), kLocked);
    EXPECT_EQ(table->state(), RecordState::Browsing);
    ASSERT_TRUE(find(*table, "Ana"));
    table->StartEdit();
    table->DiscardPending();

    holder.killHard();
    // Once the child is reaped its open files are closed, so on a file the lock is already gone
    // when the next attempt is made.
    holder.wait();
    ASSERT_TRUE(find(*table, "Bruno"));
    // A server notices the dead client's connection a moment later.
    EXPECT_TRUE(eventually([&] { return errorOf([&] { table->StartEdit(); }).isEmpty(); }));
    EXPECT_EQ(table->state(), RecordState::Editing);
}

// A lock belongs to the file, whatever name reached it, and nothing lying
// beside the file (left over, removed, or planted there) changes that or
// is touched.
TEST(FileRecordLocks, FollowTheFileWhateverPathReachedItAndWhateverLiesBesideIt)
{
    struct Case {
        const char* name;
        // Run before the second table opens; returns the path it opens.
        std::function<QString(const PhoneBook& book, const QString& elsewhere)> prepare;
    };
    const Case cases[] = {
        {"through a symbolic link",
         [](const PhoneBook& book, const QString& elsewhere) {
             // The link lies in another folder, so a lock file named after the path as opened
             // would be a different one from that beside the real file.
             const QString link = elsewhere + QStringLiteral("/atalho.db");
             EXPECT_TRUE(QFile::link(book.path(), link));
             return link;
         }},
        {"after banco.db-lock was removed",
         [](const PhoneBook& book, const QString&) {
             // The result is not checked, as the file need not exist. On Linux a removed file
             // lives on for whoever has it open, while a new one under the same name is another
             // file, where the first table's lock would not be met.
             QFile::remove(book.path() + QStringLiteral("-lock"));
             return book.path();
         }},
        {"with banco.db-lock a link to another file",
         [](const PhoneBook& book, const QString& elsewhere) {
             QFile::remove(book.path() + QStringLiteral("-lock"));
             // The target alvo is not created by the test, so if it exists at the end, something
             // was opened for writing through this link.
             EXPECT_TRUE(QFile::link(elsewhere + QStringLiteral("/alvo"), book.path() + QStringLiteral("-lock")));
             return book.path();
         }},
        {"with banco.db-lock a folder",
         [](const PhoneBook& book, const QString&) {
             QFile::remove(book.path() + QStringLiteral("-lock"));
             EXPECT_TRUE(QDir().mkdir(book.path() + QStringLiteral("-lock")));
             return book.path();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneBook book;
        book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
        QTemporaryDir elsewhere;
        auto first = book.open();
        // The lock is taken before prepare runs, so the surroundings of the file change while it
        // is held.
        first->StartEdit();  // Ana
        const QString path = c.prepare(book, elsewhere.path());
        auto second = openTable(path);
        // Finding something unusable beside the file must not make the table fall back to reading
        // alone, or the save of Bruno below would fail.
        EXPECT_FALSE(second->isReadOnly());
        EXPECT_EQ(errorOf([&] { second->StartEdit(); }), kLocked);
        EXPECT_EQ(errorOf([&] { second->DeleteCurrent(); }), kLocked);
        ASSERT_TRUE(find(*second, "Bruno"));
        second->StartEdit();
        second->field(2).setText(QStringLiteral("222"));
        second->WritePending();
        first->DiscardPending();
        ASSERT_TRUE(find(*second, "Ana"));
        second->StartEdit();  // free once the first let it go
        EXPECT_EQ(second->state(), RecordState::Editing);
        EXPECT_FALSE(QFile::exists(elsewhere.filePath(QStringLiteral("alvo")))) << "a planted link was followed";
    }
}

// A save writes only over the contact as it was read when editing began:
// another client that changed it, or deleted it and put another contact
// under its number, is never overwritten.
TEST_P(EditSave, RefusedWhenAnotherClientChangedTheStoredContactMeanwhile)
{
    struct Case {
        const char* name;
        std::function<void(OtherClient&)> change;  // run while the table edits Ana (ID 1)
    };
    const Case cases[] = {
        {"deleted and another inserted under its ID",
         [](OtherClient& other) {
             // The row with ID 1 exists again afterwards, so an update that looked at the ID alone
             // would succeed and overwrite Zélia.
             other.exec(QStringLiteral("DELETE FROM \"Contatos\" WHERE \"ID\" = 1"));
             other.insert(QStringLiteral("Zélia"), {QStringLiteral("999")}, 1);
         }},
        {"a phone changed",
         [](OtherClient& other) { other.exec(QStringLiteral("UPDATE \"Contatos\" SET \"Telefone\" = '999' WHERE \"ID\" = 1")); }},
        {"renamed", [](OtherClient& other) { other.rename(QStringLiteral("Ana"), QStringLiteral("Ana Maria")); }},
        {"an empty field set",
         [](OtherClient& other) {
             // The edit touches neither this column nor relies on it, which shows that the
             // comparison covers more than the fields being saved.
             other.exec(QStringLiteral("UPDATE \"Contatos\" SET \"Email\" = 'ana@exemplo.com' WHERE \"ID\" = 1"));
         }},
    };
    // coalesce is needed because joining NULL to a text gives NULL in SQL. With a name alone the
    // result is "Ana||", and after the phone case "Ana|999|".
    const QString storedAna = QStringLiteral("SELECT \"Nome\" || '|' || coalesce(\"Telefone\", '') || '|' || "
                                             "coalesce(\"Email\", '') FROM \"Contatos\" WHERE \"ID\" = 1");
    for (const bool renaming : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (renaming ? ", the edit renames" : ", the edit keeps the name"));
            PhoneBook book(engine());
            book.add({QStringLiteral("Ana"), QStringLiteral("Bruno")});
            auto table = book.open();
            ASSERT_TRUE(find(*table, "Ana"));
            // The contact is read here, before the other client writes. The record lock does not
            // hold that client back, so the save itself has to notice the change.
            table->StartEdit();
            table->field(3).setText(QStringLiteral("3333"));
            if (renaming)
                table->field(1).setText(QStringLiteral("Ana Lúcia"));
            auto foreign = book.otherClient();
            const QString before = foreign->scalar(storedAna);
            c.change(*foreign);
            const QString theirs = foreign->scalar(storedAna);
            // Guards the test itself: a change that did nothing would leave no conflict to detect.
            ASSERT_NE(theirs, before);
            EXPECT_EQ(errorOf([&] { table->WritePending(); }),
                      QStringLiteral("Cannot save the contact: another program changed it while it was being edited."));
            // A refused save leaves the edit open with the typed texts in place, so nothing the
            // user entered is lost.
            EXPECT_EQ(table->state(), RecordState::Editing);
            EXPECT_TRUE(table->modified());
            EXPECT_EQ(table->field(3).text(), QStringLiteral("3333"));
            EXPECT_EQ(table->field(1).text(), renaming ? QStringLiteral("Ana Lúcia") : QStringLiteral("Ana"));
            EXPECT_EQ(foreign->scalar(storedAna), theirs);
            // storedAna does not read the business phone, the one column each round edits, so it
            // is checked separately.
            EXPECT_EQ(foreign->count(QStringLiteral("\"TelefoneComercial\" = '3333'")), 0);
            table->DiscardPending();
            EXPECT_EQ(table->state(), RecordState::Browsing);
        }
    }
}

// Values another client stored as empty texts rather than NULL read as
// empty, and compare so: the edit is saved.
TEST_P(EditSave, EmptyTextsStoredByAnotherClientDoNotBlockASave)
{
    PhoneBook book(engine());
    const QString emptyText = QStringLiteral("");  // not null
    book.otherClient()->insert(QStringLiteral("Ana"), {emptyText, emptyText, emptyText, emptyText});
    auto table = book.open();
    table->StartEdit();
    // Field 5 is the e-mail, one of the texts stored empty. A comparison with NULL is not true in
    // SQL, so a check that took the empty texts for NULL would match no row and refuse the save.
    table->field(5).setText(QStringLiteral("ana@exemplo.com"));
    table->WritePending();
    EXPECT_EQ(table->state(), RecordState::Browsing);
    EXPECT_EQ(book.otherClient()->count(QStringLiteral("\"Email\" = 'ana@exemplo.com'")), 1);
}

TEST_P(ConcurrentWriters, TwoProcessesWritingAtOnceNeverSeeALockedFile)
{
    PhoneBook book(engine());
    constexpr int kEach = 60;
    Helper one({QStringLiteral("--append"), book.path(), QString::number(kEach), QStringLiteral("Um")});
    Helper two({QStringLiteral("--append"), book.path(), QString::number(kEach), QStringLiteral("Dois")});
    // Both helpers are already running, and the pipe keeps the output of the second until it is
    // read. A helper that failed sends its error text instead of "done", and the failed comparison
    // shows it.
    EXPECT_EQ(one.readLine(), QStringLiteral("done"));
    EXPECT_EQ(two.readLine(), QStringLiteral("done"));
    // 60 contacts from each process make 120; a lower count would mean that a write was lost
    // without an error.
    EXPECT_EQ(book.count(), 2 * kEach);
}

// Helper modes of this binary, run by the tests above.
int runStoreHelper(int argc, char** argv)
{
    // The caller must have checked that argv[1] exists. The result is 0 after appending, 1 for an
    // Error, 2 for an unknown mode or a wrong number of arguments, and 3 when the name to lock is
    // not found.
    const QString mode = QString::fromLocal8Bit(argv[1]);
    try {
        if (mode == QLatin1String("--hold-lock") && argc == 4) {
            auto table = openTable(QString::fromLocal8Bit(argv[2]));
            if (!table->FindNamePrefix(QStringLiteral("Nome"), QString::fromLocal8Bit(argv[3])))
                return 3;
            table->StartEdit();
            std::printf("locked\n");
            // Output to a pipe is held in a buffer, and this process does not end by itself:
            // unflushed, the line would stay here and the parent would wait for it without end.
            std::fflush(stdout);
            // pause returns after a handled signal, hence the loop. The table stays in scope, and
            // its lock with it, until the process is killed.
            for (;;)
                pause();
        }
        if (mode == QLatin1String("--append") && argc == 5) {
            auto table = openTable(QString::fromLocal8Bit(argv[2]));
            const int count = QString::fromLocal8Bit(argv[3]).toInt();
            for (int n = 0; n < count; ++n)
                addContact(*table, QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(argv[4])).arg(n));
            std::printf("done\n");
            return 0;
        }
    } catch (const Error& error) {
        std::printf("error: %s\n", error.what());
        return 1;
    }
    return 2;
}

// Text another program stored in other terms than UTF-8 text (Latin-1
// bytes, CESU-8, a BLOB) reads with replacement characters; a save compares
// the stored row as it reads it, so the contact can still be saved, and a
// field the edit did not touch keeps its bytes.
TEST(FileEditSave, ValuesStoredInOtherTermsDoNotBlockASave)
{
    struct Case {
        const char* name;
        const char* column;
        const char* value;  // an SQL expression
    };
    const Case cases[] = {
        {"a name in Latin-1", "Nome", "CAST(x'4A6F73E9' AS TEXT)"},
        {"a name in CESU-8", "Nome", "CAST(x'416EEDA0BDEDB880' AS TEXT)"},
        {"an e-mail as a BLOB that is not UTF-8", "Email", "x'61E962'"},
        {"a phone as a number", "Telefone", "33331111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneBook book;
        auto foreign = book.otherClient();
        const QString column = QString::fromLatin1(c.column);
        foreign->exec(QStringLiteral("INSERT INTO Contatos (ID, Nome, %1) VALUES (1, 'Ana', %2) "
                                     "ON CONFLICT (ID) DO UPDATE SET %1 = excluded.%1")
                          .arg(column, QString::fromLatin1(c.value)));
        // The type is compared along with the bytes, as a text and a BLOB of the same bytes have
        // the same hex.
        const QString storedBytes = QStringLiteral("SELECT hex(%1) || typeof(%1) FROM Contatos WHERE ID = 1").arg(column);
        const QString before = foreign->scalar(storedBytes);
        auto table = book.open();
        table->StartEdit();
        // None of the cases puts its value in this column, so the odd value is in a field that the
        // save has to leave alone.
        table->field(4).setText(QStringLiteral("99999-1111"));  // Celular
        EXPECT_EQ(errorOf([&] { table->WritePending(); }), QString());
        EXPECT_EQ(table->state(), RecordState::Browsing);
        EXPECT_EQ(foreign->scalar(storedBytes), before) << "a field the edit did not touch was rewritten";
        EXPECT_EQ(foreign->count(QStringLiteral("Celular = '99999-1111'")), 1);
    }
}
