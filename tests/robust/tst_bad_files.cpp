// Whatever banco.db is, opening it gives a clear English error or works as
// far as the file allows, never changes what is on disk, never crashes or
// hangs: through the store and through the start-up of the main window.

#include "Application.h"
#include "table/ContactTable.h"
#include "engine/Error.h"
#include "table/Field.h"
#include "MainWindow.h"
#include "sqlite/Schema.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <functional>
#include <memory>
#include <random>

using namespace std::chrono_literals;
using ardelo::RecordState;
using robust::Contact;
using robust::CurrentFolder;

namespace {

// The IDs are ignored on storing. The names are in alphabetical order as well as in order of
// insertion, so browseReadOnly() can expect Ana first and Daniel last.
const std::vector<Contact> kContacts = {{0, "Ana", "1000"}, {0, "Bruno", "2000"}, {0, "Carla", "3000"}, {0, "Daniel", "4000"}};

// Selects the check useTheStore() runs once the table is open. FailsToOpen and Damaged are the two
// for which open itself may raise.
enum class Outcome {
    FailsToOpen,    // open raises; start-up shows the failure box
    OpensReadOnly,  // browses and searches; the commands' refusal matches the pattern
    WriteFails,     // opens; writing a new contact raises, the contact stays pending
    Damaged,        // open raises, or reading through the records does
};

// What a case leaves running while the table is used (another process
// holding the file, a limit on file sizes ...).
struct Circumstances {
    // Held here so that the process, and with it its lock, lives until the test body ends.
    std::unique_ptr<robust::Child> peer;
    std::unique_ptr<robust::FileModesBind> modes;
};

// One row of the table below. prepare runs before the first snapshot, so what it leaves in the
// folder counts as the untouched state.
struct BadFileCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::function<void(const QString& folder, Circumstances&)> prepare;
    Outcome outcome;
    // Matched without regard to case by expectClear(), but with case in browseReadOnly().
    const char* message;  // a pattern the error must match
    // Set after opening, for the write (the disk filling up).
    std::function<std::unique_ptr<robust::FileSizeLimit>()> whileWriting = {};
};

// useTheStore() and the window are given no path; they find this file by its name because the test
// makes the folder current.
QString dbIn(const QString& folder)
{
    return folder + QStringLiteral("/banco.db");
}

// Returns void because ASSERT_TRUE needs that. Empty bytes still create the file, which is what
// EmptyFile relies on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A plain SQLite file (rollback journal, as other tools leave it) made of `sql`.
void plainSqlite(const QString& path, const std::string& sql)
{
    robust::Sql db(path, 0x00000002 | 0x00000004 /* READWRITE | CREATE */);
    db.exec(sql);
}

// Builds a Contatos table that differs in one place. Replacing "Email VARCHAR(60), " by "" turns
// "Celular VARCHAR(15), Email VARCHAR(60), NomeChave TEXT" into "Celular VARCHAR(15), NomeChave
// TEXT"; the comma has to go with the column. The text must occur in the list, or replace()
// throws, and Nome and Telefone must remain for the INSERT.
std::string columnsBut(const std::string& replaced, const std::string& by)
{
    std::string columns =
        "ID INTEGER PRIMARY KEY AUTOINCREMENT, Nome VARCHAR(60), Telefone VARCHAR(15), "
        "TelefoneComercial VARCHAR(15), Celular VARCHAR(15), Email VARCHAR(60), NomeChave TEXT";
    columns.replace(columns.find(replaced), replaced.size(), by);
    return "CREATE TABLE Contatos (" + columns + ");"
           "INSERT INTO Contatos (Nome, Telefone) VALUES ('Ana', '1000');";
}

void peerHolds(const QString& folder, Circumstances& circumstances, const std::string& how)
{
    robust::makePhoneBook(dbIn(folder), kContacts);
    circumstances.peer = std::make_unique<robust::Child>(ARDELO_PEER, std::vector<std::string>{dbIn(folder).toStdString()});
    // Waiting for the "ok" makes sure the lock is held before the table is opened; without it the
    // outcome would depend on timing.
    ASSERT_EQ(circumstances.peer->ask(how), "ok");
}

const BadFileCase kCases[] = {
    {"NoFile", [](const QString&, Circumstances&) {}, Outcome::FailsToOpen, "banco\\.db|no such|not exist|unable to open"},
    {"EmptyFile", [](const QString& f, Circumstances&) { writeBytes(dbIn(f), {}); }, Outcome::FailsToOpen,
     "empty|not a phone book|not a database|no contact table"},
    {"RandomBytes",
     [](const QString& f, Circumstances&) {
         // The fixed seed gives the same 8192 bytes on each run, so a failure can be repeated.
         std::mt19937 random(7);
         QByteArray bytes(8192, '\0');
         for (char& c : bytes)
             c = char(random());
         writeBytes(dbIn(f), bytes);
     },
     Outcome::FailsToOpen, "not a database|not a phone book|damaged|malformed"},
    {"PhoneBookCutInHalf",
     [](const QString& f, Circumstances&) {
         std::vector<Contact> many;
         // Numbers are padded to three digits, 7 becoming 007, so the order by name is the order
         // by number and 399 comes last in both.
         for (int i = 0; i < 400; ++i)
             many.push_back({0, QStringLiteral("Contato número %1 com um nome comprido").arg(i, 3, 10, QChar('0')),
                             QString::number(i), {}, {}, QStringLiteral("contato%1@exemplo.com.br").arg(i)});
         robust::makePhoneBook(dbIn(f), many);
         QFile file(dbIn(f));
         // Half the pages are gone while the rest still refers to them. Whether open or a later
         // read meets the gap first is left to the Damaged outcome.
         ASSERT_TRUE(file.resize(file.size() / 2));
     },
     Outcome::Damaged, "malformed|damaged|corrupt|not a database"},
    {"OtherTablesButNoContacts",
     [](const QString& f, Circumstances&) {
         plainSqlite(dbIn(f), "CREATE TABLE Agenda (Nome TEXT, Telefone TEXT); INSERT INTO Agenda VALUES ('Ana', '1');");
     },
     Outcome::FailsToOpen, "Contatos|not a phone book|no such table|not found"},
    {"MissingColumn",
     [](const QString& f, Circumstances&) { plainSqlite(dbIn(f), columnsBut("Email VARCHAR(60), ", "")); },
     Outcome::FailsToOpen, "^Table1: Field 'Email' not found$"},
    {"ColumnOfTheWrongKind",
     [](const QString& f, Circumstances&) { plainSqlite(dbIn(f), columnsBut("Nome VARCHAR(60)", "Nome INTEGER")); },
     Outcome::FailsToOpen, "^Table1: Type mismatch for field 'Nome', expecting: \\S+ actual: \\S+$"},
    {"ReadOnlyFile",
     [](const QString& f, Circumstances& c) {
         robust::makePhoneBook(dbIn(f), kContacts);
         ::chmod(QFile::encodeName(dbIn(f)).constData(), 0444);
         // Made last, after the book is written and its mode set, since the setup itself needs to
         // write.
         c.modes = std::make_unique<robust::FileModesBind>();
     },
     Outcome::OpensReadOnly, "^Table1: Cannot modify a read-only dataset$"},
    {"ReadOnlyFolder",
     [](const QString& f, Circumstances& c) {
         robust::makePhoneBook(dbIn(f), kContacts);
         ::chmod(QFile::encodeName(f).constData(), 0555);
         // With 0555 no entry can be added to the folder, although the file in it keeps its own
         // mode.
         c.modes = std::make_unique<robust::FileModesBind>();
     },
     // The file itself may be written: the refusal says what stands in the way.
     Outcome::OpensReadOnly,
     "^Table1: Cannot modify a read-only dataset: the folder \"/.+\" may not be written by you \\(Permission "
     "denied\\), and the phone book keeps its log \"banco\\.db-wal\" beside it; copy the phone book into a folder "
     "of yours, or ask whoever may write that folder to let you$"},
    // Found wrong once SQLite has the file open, in write-ahead log mode:
    // the log and index it made for the opening go with it.
    {"LoggedBookMissingAColumn",
     [](const QString& f, Circumstances&) { plainSqlite(dbIn(f), "PRAGMA journal_mode=WAL;" + columnsBut("Email VARCHAR(60), ", "")); },
     Outcome::FailsToOpen, "^Table1: Field 'Email' not found$"},
    {"LoggedBookOfAnotherProgram",
     [](const QString& f, Circumstances&) { plainSqlite(dbIn(f), "PRAGMA journal_mode=WAL; CREATE TABLE Agenda (Nome TEXT);"); },
     Outcome::FailsToOpen, "Contatos|not a phone book|no such table|not found"},
    // Read-only although the file may be written here.
    {"TwoNames",
     [](const QString& f, Circumstances&) {
         robust::makePhoneBook(dbIn(f), kContacts);
         // A hard link is a second name for the same file, so the link count becomes 2. Both names
         // are in the snapshots and must stay as they are.
         ASSERT_EQ(::link(QFile::encodeName(dbIn(f)).constData(), QFile::encodeName(f + QStringLiteral("/outro.db")).constData()), 0);
     },
     Outcome::OpensReadOnly, "has 2 names \\(hard links\\)"},
    {"NewerFormat",
     [](const QString& f, Circumstances&) {
         robust::makePhoneBook(dbIn(f), kContacts);
         // The temporary connection closes at the end of this statement, before the snapshot is
         // taken.
         robust::Sql(dbIn(f)).exec("PRAGMA user_version = 999");
     },
     Outcome::OpensReadOnly, "made by a newer Ardelo"},
    {"FolderNamedBancoDb", [](const QString& f, Circumstances&) { QDir(f).mkdir(QStringLiteral("banco.db")); },
     Outcome::FailsToOpen, "folder|directory"},
    {"HeldInAnExclusiveTransaction", [](const QString& f, Circumstances& c) { peerHolds(f, c, "hold-exclusive"); },
     Outcome::WriteFails, "lock|busy"},
    {"HeldExclusivelyByAnotherProcess", [](const QString& f, Circumstances& c) { peerHolds(f, c, "hold-exclusive-mode"); },
     Outcome::FailsToOpen, "lock|busy"},
    {"DiskFillsUpDuringAWrite", [](const QString& f, Circumstances&) { robust::makePhoneBook(dbIn(f), kContacts); },
     Outcome::WriteFails, "disk|full|space|I/O|write",
     [] { return std::make_unique<robust::FileSizeLimit>(4096); }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadFileCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadFileCase& c, std::ostream* out)
{
    *out << c.name;
}

// Clear: English words, not an empty or internal text.
void expectClear(const ardelo::Error& error, const char* pattern)
{
    const QString message = error.message();
    std::cout << "  error: " << error.what() << std::endl;
    // At least 8 characters, from space to tilde, so printable ASCII only: a short code, an
    // accented letter or a line break in the middle fails.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[ -~]{8,}$")).match(message).hasMatch())
        << "not a clear English message: \"" << error.what() << "\"";
    EXPECT_FALSE(message.contains(QStringLiteral("not built yet")));
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption)
                    .match(message)
                    .hasMatch())
        << "\"" << error.what() << "\" does not match " << pattern;
}

// Changes that do not count: the shared-memory index of WAL (scratch, not
// data).
robust::FolderSnapshot comparable(robust::FolderSnapshot snapshot)
{
    // The entry is blanked, not erased, so an index file that appears or vanishes still counts as
    // a change; only its size, time, mode and contents are ignored.
    for (auto& [name, entry] : snapshot)
        if (name.endsWith(QStringLiteral("-shm")))
            entry = {};
    return snapshot;
}

struct Box {
    QString text, caption;
    ardelo::MessageBox::Flags flags;
};

// Runs each case twice in the same folder, first through the table and then through the window.
// m_openMessage carries the table's error from the first run to the second, which expects to find
// it in the failure box.
class BadFiles : public ::testing::TestWithParam<BadFileCase> {
protected:
    // Through the store alone; returns whether the table opened.
    bool useTheStore(const BadFileCase& c)
    {
        // Local to this function, so the table is gone before startUp() opens the same file.
        ardelo::ContactTable table;
        table.setObjectName(QStringLiteral("Table1"));
        try {
            table.open();
        } catch (const ardelo::Error& error) {
            EXPECT_TRUE(c.outcome == Outcome::FailsToOpen || c.outcome == Outcome::Damaged) << "open: " << error.what();
            // For the other outcomes the pattern describes a later error, so it is not applied to
            // a failed open.
            if (c.outcome == Outcome::FailsToOpen || c.outcome == Outcome::Damaged)
                expectClear(error, c.message);
            EXPECT_EQ(table.state(), RecordState::Closed);
            m_openMessage = error.message();
            return false;
        }
        switch (c.outcome) {
        case Outcome::FailsToOpen:
            ADD_FAILURE() << "opened";
            break;
        case Outcome::OpensReadOnly:
            browseReadOnly(table, c);
            break;
        case Outcome::WriteFails:
            writeFails(table, c);
            break;
        case Outcome::Damaged:
            readToTheEnd(table, c);
            break;
        }
        return true;
    }

    void browseReadOnly(ardelo::ContactTable& table, const BadFileCase& c)
    {
        EXPECT_TRUE(table.isReadOnly());
        EXPECT_EQ(table.field(1).text(), "Ana");
        table.MoveLast();
        EXPECT_EQ(table.field(1).text(), "Daniel");
        // The lower-case prefix has to find "Carla", so this also checks that the search ignores
        // case.
        EXPECT_TRUE(table.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("car")));
        EXPECT_EQ(table.field(1).text(), "Carla");
        for (const auto& [what, command] : std::vector<std::pair<const char*, std::function<void()>>>{
                 {"AppendBlank", [&] { table.AppendBlank(); }}, {"StartEdit", [&] { table.StartEdit(); }}}) {
            try {
                command();
                ADD_FAILURE() << what << " did not refuse";
            } catch (const ardelo::Error& error) {
                EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.message)).match(error.message()).hasMatch())
                    << what << ": " << error.what();
            }
            // A refused command must not leave the table half way into an insert or edit.
            EXPECT_EQ(table.state(), RecordState::Browsing) << what;
        }
        EXPECT_THROW(table.DeleteCurrent(), ardelo::Error);
        // Still on the same record: the refused deletion neither removed it nor moved on.
        EXPECT_EQ(table.field(1).text(), "Carla");
    }

    void writeFails(ardelo::ContactTable& table, const BadFileCase& c)
    {
        EXPECT_FALSE(table.isReadOnly());
        table.AppendBlank();
        table.field(1).setText(QStringLiteral("Novo contato"));
        table.field(2).setText(QStringLiteral("5555"));
        // Set only now, so that opening and AppendBlank run without it, and null for cases without
        // a limit. It ends with this function, before the window starts up.
        const auto limit = c.whileWriting ? c.whileWriting() : nullptr;
        try {
            table.WritePending();
            ADD_FAILURE() << "written";
        } catch (const ardelo::Error& error) {
            expectClear(error, c.message);
        }
        // The failed write must keep the typed values, so that the user can try again; DiskFull
        // below does so.
        EXPECT_EQ(table.state(), RecordState::Inserting);
        EXPECT_TRUE(table.modified());
        EXPECT_EQ(table.field(1).text(), "Novo contato");
        EXPECT_EQ(table.field(2).text(), "5555");
    }

    void readToTheEnd(ardelo::ContactTable& table, const BadFileCase& c)
    {
        try {
            table.MoveFirst();
            // The bound of 1000 is well above the 400 contacts of the cut book, so a table that
            // never reports its last record cannot hang the test.
            for (int i = 0; i < 1000 && !table.atLast(); ++i)
                table.MoveBy(1);
            // Looks for the last of the 400 names, after the walk record by record, as another way
            // to meet the damage. Any of these calls may raise; if none does, the test fails.
            table.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("contato número 399"));
            table.MoveLast();
            ADD_FAILURE() << "the damage went unnoticed";
        } catch (const ardelo::Error& error) {
            expectClear(error, c.message);
        }
    }

    // Through the start-up of the main window.
    void startUp(const BadFileCase& c, bool storeOpened)
    {
        auto* application = ardelo::Application::instance();
        std::vector<Box> boxes;
        // Answers with Ok at once, so that start-up does not wait for a click, and keeps each box
        // for the checks below.
        application->setMessageBoxHandler([&](const QString& text, const QString& caption, ardelo::MessageBox::Flags flags) {
            boxes.push_back({text, caption, flags});
            return ardelo::MessageBox::Answer::Ok;
        });
        // A damaged or locked book that opened in the store must also let the window start without
        // an exception or a box.
        if (storeOpened) {
            std::unique_ptr<MainWindow> form;
            EXPECT_NO_THROW(form = std::make_unique<MainWindow>());
            if (form) {
                EXPECT_EQ(form->table()->isReadOnly(), c.outcome == Outcome::OpensReadOnly);
            }
        } else {
            MainWindow* mainWindow = nullptr;
            EXPECT_FALSE(application->createForm(mainWindow));
            EXPECT_EQ(mainWindow, nullptr);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "Application Error");
            EXPECT_EQ(boxes[0].flags, ardelo::MessageBox::Ok | ardelo::MessageBox::Critical | ardelo::MessageBox::TaskModal);
            // The window must report the same cause as the table did, whatever text stands around
            // it.
            EXPECT_TRUE(boxes[0].text.contains(m_openMessage)) << boxes[0].text.toStdString();
            // Emptied so that the check below holds for both branches: no box beyond the one
            // expected here.
            boxes.clear();
        }
        EXPECT_TRUE(boxes.empty());
        application->setMessageBoxHandler({});
    }

    QString m_openMessage;
};

TEST_P(BadFiles, AnswersClearlyAndChangesNothingOnDisk)
{
    const BadFileCase& c = GetParam();
    robust::TempFolder folder;
    // Declared after folder and so destroyed before it: the peer and the binding modes are gone
    // when the folder is removed.
    Circumstances circumstances;
    c.prepare(folder.path(), circumstances);
    const auto before = robust::snapshotFolder(folder.path());

    bool opened = false;
    {
        // The scope ends before the second snapshot, by which time the table and the window are
        // closed too. Files they made beside the book and left behind would show up as changes.
        CurrentFolder inside(folder.path());
        opened = useTheStore(c);
        startUp(c, opened);
    }

    const auto after = robust::snapshotFolder(folder.path());
    // Modification times are compared too, so even rewriting the same bytes counts. The
    // description uses the unfiltered snapshots and may also mention the index.
    EXPECT_TRUE(comparable(after) == comparable(before))
        << robust::describeChanges(before, after);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After the disk was full the pending contact can still be written once
// there is room again, and every contact written before is still there.
TEST(DiskFull, PendingContactIsWrittenOnceThereIsRoomAndNothingEarlierIsLost)
{
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path, kContacts);
    ardelo::ContactTable table;
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(path);
    table.open();

    int written = 0;
    bool full = false;
    {
        // Room for a few writes in the journal, then none.
        robust::FileSizeLimit limit(64 * 1024);
        // Stops at the first failed write, with that contact still pending, or after 500 if the
        // limit never takes effect.
        for (int i = 0; i < 500 && !full; ++i) {
            table.AppendBlank();
            table.field(1).setText(QStringLiteral("Enchendo %1 ").arg(i) + QString(40, QChar('x')));
            try {
                table.WritePending();
                // Skipped when the write raises, so written is also the number of the pending
                // contact: if 0 to 11 went through, written is 12 and "Enchendo 12 " is pending.
                ++written;
            } catch (const ardelo::Error& error) {
                full = true;
                expectClear(error, "disk|full|space|I/O|write");
                EXPECT_EQ(table.state(), RecordState::Inserting);
            }
        }
    }
    ASSERT_TRUE(full) << "the limit never bit";
    ASSERT_GT(written, 0);
    // The limit ended with the block above, so this writes the same pending contact without typing
    // it again.
    table.WritePending();
    EXPECT_EQ(table.state(), RecordState::Browsing);
    // The blank after the number keeps 1 from matching 12.
    EXPECT_TRUE(table.field(1).text().startsWith(QStringLiteral("Enchendo %1 ").arg(written)));
    table.close();

    EXPECT_EQ(robust::integrityCheck(path), "ok");
    const auto stored = robust::readContacts(path);
    // The 4 contacts from the start, those written under the limit and the one written after it:
    // with written at 12 that makes 17.
    ASSERT_EQ(stored.size(), kContacts.size() + written + 1);
    // readContacts() sorts by ID, so the new contacts follow the first four in the order they were
    // written.
    for (int i = 0; i <= written; ++i)
        EXPECT_TRUE(stored[kContacts.size() + i].nome.startsWith(QStringLiteral("Enchendo %1 ").arg(i))) << i;
}

} // namespace

// A book whose key repair the disk has no room for opens in the window
// read-only, its title says so, and one box says why and what to do, once.
TEST(DiskFull, AKeyRepairWithoutRoomSaysOnceWhyTheBookIsReadOnly)
{
    robust::SmallDisk disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "tmpfs cannot be mounted here (not root?)";
    robust::makePhoneBook(disk.file(QStringLiteral("banco.db")), {{0, "Bruno"}});
    // These 100000 rows go in by plain SQL and name only the column Nome, bypassing the table that
    // stored Bruno. The recursion stops once x has reached 100000.
    robust::Sql(disk.file(QStringLiteral("banco.db")))
        .exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) "
              "INSERT INTO Contatos (Nome) SELECT 'Contato ' || x FROM n");
    // Comes after the rows are stored, as they need the room themselves. 512 * 1024 leaves 524288
    // bytes free.
    ASSERT_TRUE(disk.fill(512 * 1024));

    std::vector<Box> boxes;
    auto* application = ardelo::Application::instance();
    application->setMessageBoxHandler([&](const QString& text, const QString& caption, ardelo::MessageBox::Flags flags) {
        boxes.push_back({text, caption, flags});
        return ardelo::MessageBox::Answer::Ok;
    });
    {
        // Declared before the window and after the disk: the window closes first, then the old
        // folder is current again, and only then is the disk unmounted.
        CurrentFolder inside(disk.path());
        MainWindow form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The box may come some time after the window is shown. qWait keeps the event loop running
        // meanwhile, which a plain sleep would not, and the deadline ends the wait if no box
        // comes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (boxes.empty() && std::chrono::steady_clock::now() < deadline)
            QTest::qWait(20);
        QTest::qWait(100);  // a second box would be queued by now
        EXPECT_TRUE(form.table()->isReadOnly());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Ardelo - somente leitura"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Ardelo"));
        EXPECT_EQ(boxes[0].flags, ardelo::MessageBox::Ok | ardelo::MessageBox::Information);
        EXPECT_TRUE(boxes[0].text.contains(form.table()->openingNotice())) << boxes[0].text.toStdString();
        // Every text contains an empty one, so the check above means something only together with
        // this one.
        EXPECT_FALSE(form.table()->openingNotice().isEmpty());
    }
    application->setMessageBoxHandler({});
}
