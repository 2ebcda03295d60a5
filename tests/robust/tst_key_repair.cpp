// The repair of keys after another program added many contacts through the
// six columns: interrupted, it keeps what it committed and the file stays
// sound; the next opening finishes it and says how far it has come.

#include "engine/Error.h"
#include "table/ContactTable.h"
#include "table/Field.h"
#include "sqlite/Schema.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <signal.h>
#include <sys/wait.h>

using namespace std::chrono_literals;
using robust::splitTabs;

namespace {

constexpr int kImported = 150000;

// An import as the sqlite3 shell would make it: the six columns only, with
// names whose accents and letter case must be folded.
void importThroughTheSixColumns(const QString& path, int rows = kImported)
{
    robust::Sql shell(path);
    shell.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(rows)
               + ") INSERT INTO Contatos (Nome, Telefone) "
                 "SELECT CASE x % 3 WHEN 0 THEN 'Érico ' WHEN 1 THEN 'ana ' ELSE 'Ângela ' END || (x * 7919 % 1000003), x "
                 "FROM n");
}

qint64 number(robust::Sql& sql, const std::string& query)
{
    return std::stoll(sql.scalar(query));
}

// Rows no longer listed for repair whose key is not the folded name.
qint64 wronglyKeyed(const QString& path)
{
    robust::Sql sql(path);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(sql.handle(),
                       "SELECT Nome, NomeChave FROM Contatos WHERE ID NOT IN (SELECT ID FROM ContatosReindexar)", -1,
                       &statement, nullptr);
    qint64 wrong = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const QString nome = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        if (key == nullptr || ardelo::schema::foldedKey(nome) != QString::fromUtf8(key))
            ++wrong;
    }
    sqlite3_finalize(statement);
    return wrong;
}

qint64 listedForRepair(const QString& path)
{
    robust::Sql sql(path);
    return number(sql, "SELECT count(*) FROM ContatosReindexar");
}

} // namespace

// A disk too full for the repair: the book opens all the same, for reading,
// its contacts in name order, and says once why it may not be written; the
// repair's rolled-back work leaves it sound and as it was; with room again
// the next opening repairs it.
TEST(KeyRepair, ADiskTooFullForTheRepairOpensTheBookForReading)
{
    robust::SmallDisk disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "tmpfs cannot be mounted here (not root?)";
    const QString path = disk.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path, {{0, "Bruno"}});
    importThroughTheSixColumns(path, 100000);
    const qint64 listed = listedForRepair(path);
    ASSERT_GT(listed, 99999);
    ASSERT_TRUE(disk.fill(512 * 1024));

    {
        ardelo::ContactTable table;
        table.setFilePath(path);
        ASSERT_NO_THROW(table.open());
        EXPECT_TRUE(table.isReadOnly());
        const QString notice = table.openingNotice();
        EXPECT_TRUE(notice.contains(QStringLiteral("the disk is full"))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral("free space on the disk and open it again"))) << notice.toStdString();
        QString refusal;
        try {
            table.requireWritable();
        } catch (const ardelo::Error& error) {
            refusal = error.message();
        }
        EXPECT_TRUE(refusal.contains(QStringLiteral("the disk is full"))) << refusal.toStdString();
        // The first names in the folded order: "ana ..." before "Ângela ...".
        table.MoveFirst();
        QStringList first;
        for (int n = 0; n < 3; ++n, table.MoveBy(1))
            first << table.field(1).text();
        for (const QString& name : first)
            EXPECT_TRUE(name.startsWith(QStringLiteral("ana "))) << name.toStdString();
        EXPECT_LE(ardelo::schema::foldedKey(first[0]), ardelo::schema::foldedKey(first[1]));
    }
    for (const char* log : {"-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(path + QLatin1String(log))) << log << " left behind";
    EXPECT_EQ(robust::integrityCheck(path), "ok");
    EXPECT_EQ(listedForRepair(path), listed);
    EXPECT_EQ(wronglyKeyed(path), 0);

    disk.empty();
    {
        ardelo::ContactTable table;
        table.setFilePath(path);
        table.open();
        EXPECT_FALSE(table.isReadOnly());
        EXPECT_TRUE(table.openingNotice().isEmpty());
    }
    EXPECT_EQ(listedForRepair(path), 0);
    EXPECT_EQ(wronglyKeyed(path), 0);
    EXPECT_EQ(robust::integrityCheck(path), "ok");
}

TEST(KeyRepair, KilledMidwayKeepsItsWorkAndTheNextOpeningFinishesIt)
{
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path, {{0, "Bruno"}, {0, "Zuleica"}});
    importThroughTheSixColumns(path);

    // Another instance opens the file, repairs and is killed once a few
    // batches are committed.
    qint64 reportedDone = 0;
    qint64 reportedTotal = 0;
    {
        robust::Child peer(ARDELO_PEER, {path.toStdString()});
        ASSERT_EQ(peer.ask("report-progress"), "ok");
        peer.writeLine("open");
        for (;;) {
            const auto line = peer.readLine(120s);
            ASSERT_TRUE(line.has_value()) << "no progress reported";
            const auto fields = splitTabs(*line);
            ASSERT_EQ(fields.at(0), "progress") << *line;
            reportedDone = std::stoll(fields.at(1));
            reportedTotal = std::stoll(fields.at(2));
            ASSERT_LT(reportedDone, reportedTotal) << "the repair ended before it could be interrupted";
            if (reportedDone >= kImported / 4)
                break;
        }
        peer.kill9();
        const int status = peer.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    EXPECT_GT(reportedTotal, kImported);  // the rows and the building of the index

    EXPECT_EQ(robust::integrityCheck(path), "ok");
    {
        robust::Sql sql(path);
        const qint64 left = number(sql, "SELECT count(*) FROM ContatosReindexar");
        EXPECT_LE(left, kImported - reportedDone) << "committed batches were lost";
        EXPECT_GT(left, 0);
        // A repair of so many builds the order index again at its end.
        EXPECT_EQ(number(sql, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = 'ContatosOrdem'"), 0);
    }
    EXPECT_EQ(wronglyKeyed(path), 0);

    // The next opening finishes the repair, telling its progress up to the end.
    std::vector<std::pair<qint64, qint64>> progress;
    ardelo::ContactTable table;
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(path);
    table.setRepairProgress([&](qint64 done, qint64 total) { progress.emplace_back(done, total); });
    table.open();
    table.setViewRows(3);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().first, 0);
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    EXPECT_EQ(robust::integrityCheck(path), "ok");
    robust::Sql sql(path);
    EXPECT_EQ(number(sql, "SELECT count(*) FROM ContatosReindexar"), 0);
    EXPECT_EQ(number(sql, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = 'ContatosOrdem'"), 1);
    EXPECT_EQ(wronglyKeyed(path), 0);
    EXPECT_EQ(number(sql, "SELECT count(*) FROM Contatos"), kImported + 2);

    // In name order, accents and case ignored, through the rebuilt index.
    EXPECT_EQ(table.field(1).text().toStdString(), sql.scalar("SELECT Nome FROM Contatos ORDER BY NomeChave, ID LIMIT 1"));
    EXPECT_TRUE(table.field(1).text().startsWith(QStringLiteral("ana ")));
    ASSERT_TRUE(table.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("ERICO 1")));
    EXPECT_TRUE(table.field(1).text().startsWith(QStringLiteral("Érico 1")));
    table.MoveLast();
    EXPECT_EQ(table.field(1).text(), QStringLiteral("Zuleica"));
}

// A repair while the table is open, whose progress is shown by letting
// events through: the list's questions and a new size of the view meet a
// table that answers them without reading the file in the middle.
TEST(KeyRepair, ProgressShownWhileOpenMeetsATableThatAnswersWithoutReading)
{
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path, {{0, "Bruno"}, {0, "Zuleica"}});
    ardelo::ContactTable table;
    table.setObjectName(QStringLiteral("Table1"));
    table.setFilePath(path);
    table.open();
    table.setViewRows(3);
    table.MoveLast();
    importThroughTheSixColumns(path);

    int calls = 0;
    table.setRepairProgress([&](qint64, qint64) {
        ++calls;
        table.atFirst();
        table.atLast();
        table.setViewRows(4 + calls % 3);
    });
    table.MoveFirst();
    ASSERT_GT(calls, 2);
    EXPECT_EQ(table.rowCount(), table.viewRows());
    EXPECT_TRUE(table.field(1).text().startsWith(QStringLiteral("ana "))) << table.field(1).text().toStdString();
    EXPECT_TRUE(table.atFirst());
    EXPECT_EQ(robust::integrityCheck(path), "ok");
    EXPECT_EQ(wronglyKeyed(path), 0);
}

// An import of exactly as many rows as a number of whole batches: a
// repair killed as its last batch is done (while the order index is built,
// or just after) leaves a phone book that opens, and the next opening
// finishes the repair with the index in place.
TEST(KeyRepair, KilledAsItsLastWholeBatchIsDoneLeavesABookThatOpens)
{
    for (const int rows : {20000, 40000}) {
        SCOPED_TRACE(rows);
        robust::TempFolder folder;
        const QString path = folder.file(QStringLiteral("banco.db"));
        robust::makePhoneBook(path, {{0, "Bruno"}});
        importThroughTheSixColumns(path, rows);
        {
            robust::Child peer(ARDELO_PEER, {path.toStdString()});
            ASSERT_EQ(peer.ask("pause-at-progress\t" + std::to_string(rows)), "ok");
            peer.writeLine("open");
            const auto line = peer.readLine(120s);
            ASSERT_TRUE(line.has_value());
            ASSERT_EQ(line->rfind("paused\t", 0), 0u) << *line;
            peer.kill9();
            peer.wait();
        }
        EXPECT_EQ(robust::integrityCheck(path), "ok");
        ardelo::ContactTable table;
        table.setObjectName(QStringLiteral("Table1"));
        table.setFilePath(path);
        ASSERT_NO_THROW(table.open());
        robust::Sql sql(path);
        EXPECT_EQ(number(sql, "SELECT count(*) FROM ContatosReindexar"), 0);
        EXPECT_EQ(number(sql, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = 'ContatosOrdem'"), 1);
        EXPECT_EQ(wronglyKeyed(path), 0);
        EXPECT_EQ(number(sql, "SELECT count(*) FROM Contatos"), rows + 1);
    }
}

// An order index missing with no row waiting for its key (as an earlier
// release's interrupted repair left it, or another program dropped it): the
// phone book is read without it, and the next opening that may write
// builds it.
TEST(KeyRepair, AMissingOrderIndexIsBuiltAtTheNextOpeningForWriting)
{
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path, {{0, "Bruno"}, {0, "ana"}, {0, "Érico"}});
    robust::Sql(path).exec("DROP INDEX ContatosOrdem");
    auto names = [](ardelo::ContactTable& table) {
        QStringList listed;
        table.MoveFirst();
        for (;;) {
            listed << table.field(1).text();
            if (table.atLast())
                return listed;
            table.MoveBy(1);
        }
    };
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        robust::FileModesBind modes;
        ardelo::ContactTable reader;
        reader.setFilePath(path);
        ASSERT_NO_THROW(reader.open());
        EXPECT_TRUE(reader.isReadOnly());
        EXPECT_EQ(names(reader), (QStringList{"ana", "Bruno", "Érico"}));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ardelo::ContactTable writer;
    writer.setFilePath(path);
    writer.open();
    EXPECT_EQ(names(writer), (QStringList{"ana", "Bruno", "Érico"}));
    robust::Sql sql(path);
    EXPECT_EQ(number(sql, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = 'ContatosOrdem'"), 1);
    EXPECT_EQ(robust::integrityCheck(path), "ok");
}

// A repair of many rows keeps its log small as its batches go (checkpointed
// into the file), and leaves it emptied at the end: a large repair needs
// little disk beside the phone book.
TEST(KeyRepair, ALargeRepairKeepsItsLogSmall)
{
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path, {{0, "Bruno"}});
    importThroughTheSixColumns(path);
    auto sizeOf = [](const QString& file) {
        struct stat status {};
        return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? qint64(status.st_size) : qint64(0);
    };
    const QString log = path + QStringLiteral("-wal");
    qint64 largestLog = 0;
    ardelo::ContactTable table;
    table.setFilePath(path);
    table.setRepairProgress([&](qint64, qint64) { largestLog = std::max(largestLog, sizeOf(log)); });
    table.open();
    const qint64 book = sizeOf(path);
    std::cout << "book " << book << " bytes, largest log during the repair " << largestLog << ", after it " << sizeOf(log)
              << "\n";
    // At most one batch's pages, or the order index's, built with the last
    // batch (about half the book): never the whole repair's.
    EXPECT_LT(largestLog, book * 3 / 4);
    EXPECT_EQ(sizeOf(log), 0);
    EXPECT_EQ(wronglyKeyed(path), 0);
}
