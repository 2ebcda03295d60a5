// A phone book on a FAT image mounted through fusefat: a FUSE file system,
// which Ardelo treats as a shared drive (no write-ahead log, one computer
// at a time). The companion command follows the same rules as the window:
// it refuses a book another computer holds, and a backup or a plain copy
// put on the drive is a book that takes new contacts.

#include "table/ContactTable.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

using robust::Contact;

namespace {

// A FAT image mounted through fusefat (never the kernel's vfat, which is a
// local file system); unmounted at the end, also when the test fails.
class FuseFat {
public:
    // Stops at the first thing that is lacking and leaves the reason in m_skip, so a test has to
    // look at skipReason() before it uses path(): without a mount that folder is missing or is
    // plain local disk.
    FuseFat()
    {
        // Given a list of folders, findExecutable looks in those alone and not in PATH. The sbin
        // folders are named because an ordinary user's PATH often leaves them out; fusefat below
        // is looked up in PATH.
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        const QString fusefat = QStandardPaths::findExecutable(QStringLiteral("fusefat"));
        if (mkfs.isEmpty() || fusefat.isEmpty()) {
            m_skip = "mkfs.vfat or fusefat is missing (packages dosfstools, fusefat)";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_skip = "/dev/fuse cannot be used here";
            return;
        }
        const QString image = m_folder.file(QStringLiteral("fat.img"));
        QDir().mkpath(path());
        QFile file(image);
        // The order matters: mkfs.vfat gets no size argument and takes it from the file, so the
        // file must already have its 33,554,432 bytes.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(32 * 1024 * 1024)
            || QProcess::execute(mkfs, {image}) != 0) {
            m_skip = "cannot make a FAT image";
            return;
        }
        file.close();
        // execute() gives -2 when the program cannot start and -1 when it crashes, so the test
        // against 0 covers these as well as a refused mount.
        if (QProcess::execute(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, path()}) != 0) {
            m_skip = "fusefat cannot mount a FAT image here";
            return;
        }
        m_mounted = true;
    }
    ~FuseFat()
    {
        // The destructor's body runs before m_folder is destroyed, so the mount is gone before its
        // folder is. With -z the drive is detached even while a file on it is still open, as after
        // a failed assertion.
        if (m_mounted)
            QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), path()});
    }
    const std::string& skipReason() const { return m_skip; }
    QString path() const { return m_folder.file(QStringLiteral("fat")); }
    // A file beside the mount point, not below it, so it lies on the local disk and not on the FAT
    // image.
    QString local(const QString& name) const { return m_folder.file(name); }

private:
    robust::TempFolder m_folder;
    bool m_mounted = false;
    std::string m_skip;
};

struct CommandRun {
    int code = -1;
    QString err;
};

// Runs the command to its end, for at most two minutes. One that cannot start or runs out of time
// gives code -1 and an empty err, which matches neither the 0 nor the 1 the tests expect.
CommandRun banco(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(ARDELO_BANCO), arguments);
    CommandRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means nothing after a crash, so a crash is turned into -1 too.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Opens `path` as the window does, adds one contact and reads it back.
void takesANewContact(const QString& path, const QString& nome)
{
    ardelo::ContactTable table;
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(path);
    table.open();
    // A failed ASSERT leaves this helper alone; the calling test goes on to its next step.
    ASSERT_FALSE(table.isReadOnly()) << path.toStdString();
    robust::appendContact(table, Contact{0, nome, QStringLiteral("5555")});
    // Closed before the check, so that readContacts() and integrityCheck() see what was stored in
    // the file and not what this table still holds.
    table.close();
    bool found = false;
    for (const Contact& contact : robust::readContacts(path))
        found = found || contact.nome == nome;
    EXPECT_TRUE(found) << nome.toStdString();
    EXPECT_EQ(robust::integrityCheck(path), "ok");
}

TEST(SharedFat, TheCommandRefusesABookAnotherComputerHoldsAndNamesIt)
{
    FuseFat drive;
    if (!drive.skipReason().empty())
        GTEST_SKIP() << drive.skipReason();
    const QString book = drive.path() + QStringLiteral("/banco.db");
    robust::makePhoneBook(book, {{0, QStringLiteral("Ana"), QStringLiteral("1000")}});
    {
        // The mark is written by hand beside the book, with a host name meant to differ from this
        // computer's. The inner block matters: leaving it closes the file, so the lines are on the
        // drive before the first command runs.
        QFile foreign(book + QStringLiteral("-em-uso"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("host=outro-computador\nboot=x\ndevice=1\npid=1\nstarted=1\nsince=2026-01-05T14:30:00Z\n");
    }
    const QString card = drive.local(QStringLiteral("novo.vcf"));
    {
        QFile file(card);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bruno\r\nEND:VCARD\r\n");
    }
    const QString output = drive.local(QStringLiteral("contatos.csv"));
    const QString copy = drive.local(QStringLiteral("copia.db"));
    // One command that would change the book and three that would read it: all are expected to be
    // refused alike.
    const QStringList commands[] = {
        {QStringLiteral("import"), card, QStringLiteral("--into"), book},
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--from"), book,
         QStringLiteral("-o"), output},
        {QStringLiteral("backup"), copy, QStringLiteral("--from"), book},
        {QStringLiteral("check"), book},
    };
    for (const QStringList& command : commands) {
        const CommandRun run = banco(command);
        EXPECT_EQ(run.code, 1) << command.front().toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("in use on another computer (outro-computador")))
            << command.front().toStdString() << ": " << run.err.toStdString();
    }
    // The refusal has to come before the output is created: neither an empty CSV file nor a
    // half-made copy may stay behind.
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_FALSE(QFile::exists(copy));
    const std::vector<Contact> contacts = robust::readContacts(book);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts.front().nome, QStringLiteral("Ana"));
}

// The mark of this computer is joined: an import beside an open window works
// as on a local disk, and the last to close removes the mark.
TEST(SharedFat, TheCommandImportsBesideAWindowOfThisComputer)
{
    FuseFat drive;
    if (!drive.skipReason().empty())
        GTEST_SKIP() << drive.skipReason();
    const QString book = drive.path() + QStringLiteral("/banco.db");
    robust::makePhoneBook(book, {{0, QStringLiteral("Ana")}});
    const QString card = drive.local(QStringLiteral("novo.vcf"));
    {
        QFile file(card);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bruno\r\nEND:VCARD\r\n");
    }
    {
        // The table is not closed by a call: it lives until the end of this block, which is why
        // the mark is expected inside the block and expected gone after it.
        ardelo::ContactTable table;
        table.setObjectName(QStringLiteral("Table1"));
        table.setFilePath(book);
        table.open();
        ASSERT_FALSE(table.isReadOnly());
        ASSERT_TRUE(QFile::exists(book + QStringLiteral("-em-uso")));
        const CommandRun run = banco({QStringLiteral("import"), card, QStringLiteral("--into"), book});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        // The import ran in another process, so the open table has to take in the stored changes
        // before it moves. Bruno sorts after Ana and is therefore the last row.
        table.showStoredChanges();
        table.MoveLast();
        EXPECT_EQ(table.field(1).text(), QStringLiteral("Bruno"));
        // The command has ended by now, but the window still has the book open, so the command
        // must not have taken the mark away.
        EXPECT_TRUE(QFile::exists(book + QStringLiteral("-em-uso")));
    }
    EXPECT_FALSE(QFile::exists(book + QStringLiteral("-em-uso")));
    EXPECT_EQ(robust::readContacts(book).size(), 2u);
}

TEST(SharedFat, ABackupOntoTheDriveAndAPlainCopyOfABookTakeNewContacts)
{
    FuseFat drive;
    if (!drive.skipReason().empty())
        GTEST_SKIP() << drive.skipReason();
    // A book of a local disk, with its write-ahead log.
    const QString local = drive.local(QStringLiteral("banco.db"));
    robust::makePhoneBook(local, {{0, QStringLiteral("Ana"), QStringLiteral("1000")}, {0, QStringLiteral("Bruno")}});
    // Pins the starting point: SQLite records WAL mode in the database file itself, so the plain
    // copy below arrives on the drive still asking for a log. From a book in another mode the test
    // would prove little.
    ASSERT_EQ(robust::Sql(local).scalar("PRAGMA journal_mode"), "wal");

    const QString backup = drive.path() + QStringLiteral("/copia.db");
    const CommandRun run = banco({QStringLiteral("backup"), backup, QStringLiteral("--from"), local});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(robust::readContacts(backup).size(), 2u);
    takesANewContact(backup, QStringLiteral("Carla"));

    const QString copied = drive.path() + QStringLiteral("/banco.db");
    ASSERT_TRUE(QFile::copy(local, copied));
    takesANewContact(copied, QStringLiteral("Davi"));

    // Checked after the tables are closed: both books must have ended in "delete" mode, whichever
    // way they came onto the drive, with neither a log nor a mark left beside them.
    for (const QString& book : {backup, copied}) {
        EXPECT_EQ(robust::Sql(book).scalar("PRAGMA journal_mode"), "delete") << book.toStdString();
        EXPECT_FALSE(QFile::exists(book + QStringLiteral("-wal"))) << book.toStdString();
        EXPECT_FALSE(QFile::exists(book + QStringLiteral("-em-uso"))) << book.toStdString();
    }
}

} // namespace
