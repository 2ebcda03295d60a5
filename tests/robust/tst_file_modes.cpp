// A phone book holds personal data: the file and every file the store puts
// beside it are readable and writable by their owner only, whatever the
// umask, and creating one never touches an existing file.

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "FatMount.h"
#include "table/Field.h"
#include "sqlite/Schema.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// A permissive umask for the length of a test, so that only the code's own
// modes count.
class OpenUmask {
public:
    OpenUmask() : m_previous(::umask(0)) {}
    ~OpenUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

int runBanco(const std::vector<std::string>& arguments)
{
#ifdef ARDELO_BANCO
    robust::Child banco(ARDELO_BANCO, arguments);
    return banco.wait();
#else
    (void)arguments;
    ADD_FAILURE() << "the ardelo-banco command is not built";
    return -1;
#endif
}

TEST(FileModes, CompanionCommandCreatesThePhoneBookForItsOwnerOnly)
{
    OpenUmask umask;
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    const int status = runBanco({"create", path.toStdString()});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(robust::integrityCheck(path), "ok");
    EXPECT_TRUE(robust::readContacts(path).empty());
}

TEST(FileModes, CreatingOverAnExistingPhoneBookLeavesItAlone)
{
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path, {{0, "Ana", "1000"}});
    const auto before = robust::snapshotFolder(folder.path());

    const int status = runBanco({"create", path.toStdString()});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_THROW(ardelo::schema::createPhoneBook(path), ardelo::Error);
    const auto after = robust::snapshotFolder(folder.path());
    EXPECT_TRUE(before == after) << robust::describeChanges(before, after);
}

TEST(FileModes, TheFileAndEverySidecarOfAnOpenTableAreForTheOwnerOnly)
{
    OpenUmask umask;
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    ardelo::schema::createPhoneBook(path);
    EXPECT_EQ(modeOf(path), 0600u);

    ardelo::ContactTable table;
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(path);
    table.open();
    robust::appendContact(table, {0, "Ana", "1000"});
    table.StartEdit();  // holds a record lock, which needs no file

    const auto sidecars = robust::snapshotFolder(folder.path());
    EXPECT_FALSE(sidecars.count(QStringLiteral("banco.db-lock")));
    for (const auto& [name, entry] : sidecars)
        EXPECT_EQ(entry.mode & 07777, 0600u) << name.toStdString();
    table.close();
}

// FAT keeps no file modes: the companion command makes the phone book all
// the same, never claims it is for its owner only, and Ardelo works on it.
TEST(FileModes, OnAFileSystemWithoutModesThePhoneBookIsMadeAndNothingFalseIsSaid)
{
    ardelo::test::FatMount fat;
    if (!fat.skipReason().empty())
        GTEST_SKIP() << fat.skipReason();
    const QString path = fat.path() + QStringLiteral("/banco.db");
#ifdef ARDELO_BANCO
    QProcess banco;
    banco.start(QStringLiteral(ARDELO_BANCO), {QStringLiteral("create"), path});
    ASSERT_TRUE(banco.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(banco.readAllStandardOutput() + banco.readAllStandardError());
    EXPECT_EQ(banco.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("keeps no file modes"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("owner only"))) << said.toStdString();
#else
    ardelo::schema::createPhoneBook(path);
#endif
    EXPECT_EQ(robust::integrityCheck(path), "ok");
    {
        ardelo::ContactTable table;
        table.setObjectName(QStringLiteral("Table1"));
        table.setFilePath(path);
        table.open();
        EXPECT_FALSE(table.isReadOnly());
        robust::appendContact(table, {0, "Ana", "1000"});
    }
    const auto stored = robust::readContacts(path);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].nome, "Ana");
}

} // namespace

// A phone book shared with a colleague by an access list (Debian's private
// groups: the owner's group is the owner alone). The log and its index the
// first user's program makes get the book's list, so the colleague opens
// the book for writing beside it; logs without it (made by an earlier
// release) are named in the colleague's error, not the book.
TEST(FileModes, APhoneBookSharedByAnAccessListSharesItsLog)
{
    const QString setfacl = QStandardPaths::findExecutable(QStringLiteral("setfacl"));
    if (setfacl.isEmpty())
        GTEST_SKIP() << "setfacl is missing (package acl)";
    robust::LocalUser owner("dono");
    robust::LocalUser colleague("colega");
    if (!owner.made() || !colleague.made())
        GTEST_SKIP() << "cannot make local users here (useradd, as root)";
    auto peerAs = [](const robust::LocalUser& user, const QString& book) {
        std::vector<std::string> arguments = user.asThisUser();
        arguments.push_back(ARDELO_PEER);
        arguments.push_back(book.toStdString());
        return std::make_unique<robust::Child>("/usr/bin/setpriv", arguments);
    };
    for (const bool earlierRelease : {false, true}) {
        SCOPED_TRACE(earlierRelease ? "logs made without the list" : "logs made by this release");
        robust::TempFolder folder;
        const QString share = folder.file(QStringLiteral("agenda"));
        ASSERT_TRUE(QDir().mkdir(share));
        const QString book = share + QStringLiteral("/banco.db");
        robust::makePhoneBook(book, {{0, "Ana", "1000"}});
        ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
        for (const QString& path : {share, book})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner.uid(), owner.gid()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(share).constData(), 0700), 0);
        QProcess acl;
        acl.start(setfacl, {QStringLiteral("-m"), QStringLiteral("u:%1:rwx").arg(colleague.name()), share});
        ASSERT_TRUE(acl.waitForFinished() && acl.exitCode() == 0) << acl.readAllStandardError().toStdString();
        acl.start(setfacl, {QStringLiteral("-m"), QStringLiteral("u:%1:rw").arg(colleague.name()), book});
        ASSERT_TRUE(acl.waitForFinished() && acl.exitCode() == 0) << acl.readAllStandardError().toStdString();

        auto first = peerAs(owner, book);
        ASSERT_EQ(first->ask("open"), "ok");
        ASSERT_EQ(first->ask("append\t1\tDono "), "ok\t1\t0\t");
        if (earlierRelease) {
            for (const char* log : {"-wal", "-shm"}) {
                acl.start(setfacl, {QStringLiteral("-b"), book + QLatin1String(log)});
                ASSERT_TRUE(acl.waitForFinished() && acl.exitCode() == 0);
            }
        }
        auto second = peerAs(colleague, book);
        const std::string opened = second->ask("open");
        if (earlierRelease) {
            EXPECT_NE(opened.find("its log \"" + book.toStdString() + "-"), std::string::npos) << opened;
            EXPECT_NE(opened.find(owner.name().toStdString()), std::string::npos) << opened;
        } else {
            ASSERT_EQ(opened, "ok");
            EXPECT_EQ(second->ask("goto\tDono 0").substr(0, 3), "ok\t");
            EXPECT_EQ(second->ask("append\t1\tColega "), "ok\t1\t0\t");
            EXPECT_EQ(first->ask("goto\tColega 0").substr(0, 3), "ok\t");
        }
    }
}

// A reader who may not write the phone book, while its owner's program has
// it open (its log emptied, its index beside it): the owner's new contacts
// show at the reader's next move, not an error that it was changed.
TEST(FileModes, AReadOnlyReaderSeesTheOwnersNewContacts)
{
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path, {{0, "Ana", "1000"}});
    robust::Child owner(ARDELO_PEER, {path.toStdString()});
    ASSERT_EQ(owner.ask("open"), "ok");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    {
        robust::FileModesBind modes;
        ardelo::ContactTable reader;
        reader.setObjectName(QStringLiteral("Table1"));
        reader.setFilePath(path);
        reader.open();
        ASSERT_TRUE(reader.isReadOnly());
        EXPECT_EQ(owner.ask("append\t3\tNovo "), "ok\t3\t0\t");
        try {
            EXPECT_TRUE(reader.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("Novo 2")));
        } catch (const ardelo::Error& error) {
            ADD_FAILURE() << error.what();
        }
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
}
