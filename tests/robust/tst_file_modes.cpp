// A phone book holds personal data: the file and every file the store puts
// beside it are readable and writable by their owner only, whatever the
// umask, and creating one never touches an existing file.

#include "ContactTable.h"
#include "Error.h"
#include "FatMount.h"
#include "Schema.h"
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
    table.setTableName(path);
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
        table.setTableName(path);
        table.open();
        EXPECT_FALSE(table.isReadOnly());
        robust::appendContact(table, {0, "Ana", "1000"});
    }
    const auto stored = robust::readContacts(path);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].nome, "Ana");
}

} // namespace
