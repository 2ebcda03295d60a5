// Two instances on one phone book: this process and ardelo_peer children.

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "table/Field.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <set>

using namespace std::chrono_literals;
using ardelo::RecordState;
using robust::Contact;

namespace {

constexpr int kTelefone = 2;
constexpr int kTelefoneComercial = 3;
constexpr int kEmail = 5;

QStringList viewNames(const ardelo::ContactTable& table)
{
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row)
        names << table.row(row).nome;
    return names;
}

class TwoInstances : public ::testing::Test {
protected:
    void SetUp() override
    {
        robust::makePhoneBook(path, {{0, "Ana", "1000"}, {0, "Bruno", "2000"}, {0, "Carla", "3000"}, {0, "Daniel", "4000"}});
        mine.setObjectName(QStringLiteral("Table1"));
        mine.setFilePath(path);
        mine.open();
    }

    std::unique_ptr<robust::Child> startPeer()
    {
        auto peer = std::make_unique<robust::Child>(ARDELO_PEER, std::vector<std::string>{path.toStdString()});
        EXPECT_EQ(peer->ask("open"), "ok");
        return peer;
    }

    Contact stored(const QString& nome) const
    {
        for (const Contact& contact : robust::readContacts(path))
            if (contact.nome == nome)
                return contact;
        return {};
    }

    // StartEdit on `mine` must fail with a lock error and leave it Browsing.
    void expectLockedAgainstMine(const QString& nome)
    {
        robust::moveToName(mine, nome);
        try {
            mine.StartEdit();
            ADD_FAILURE() << nome.toStdString() << " could be edited while the other instance edits it";
        } catch (const ardelo::Error& error) {
            EXPECT_TRUE(error.message().contains(QRegularExpression("lock", QRegularExpression::CaseInsensitiveOption)))
                << error.what();
        }
        EXPECT_EQ(mine.state(), RecordState::Browsing);
        EXPECT_EQ(mine.field(1).text(), nome);
    }

    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    ardelo::ContactTable mine;
};

TEST_F(TwoInstances, AnEditLocksOnlyThatContactAgainstTheOther)
{
    auto peer = startPeer();
    ASSERT_EQ(peer->ask("goto\tAna").substr(0, 2), "ok");
    ASSERT_EQ(peer->ask("edit"), "ok\tEditing");
    expectLockedAgainstMine(QStringLiteral("Ana"));

    // Meanwhile each edits and writes another contact.
    robust::moveToName(mine, QStringLiteral("Bruno"));
    mine.StartEdit();
    ASSERT_EQ(mine.state(), RecordState::Editing);
    ASSERT_EQ(peer->ask("set\t2\t1111"), "ok\tEditing");
    mine.field(kTelefone).setText(QStringLiteral("2222"));
    mine.WritePending();
    EXPECT_EQ(peer->ask("write"), "ok\tBrowsing");

    // And the other way round: this instance's edit locks against the peer.
    robust::moveToName(mine, QStringLiteral("Carla"));
    mine.StartEdit();
    ASSERT_EQ(peer->ask("goto\tCarla").substr(0, 2), "ok");
    const std::string refused = peer->ask("edit");
    EXPECT_EQ(refused.rfind("error\t", 0), 0u) << refused;
    EXPECT_NE(QString::fromStdString(refused).indexOf(QRegularExpression("lock", QRegularExpression::CaseInsensitiveOption)), -1)
        << refused;
    EXPECT_EQ(peer->ask("edit").substr(0, 5), "error") << "still locked on a second try";
    mine.DiscardPending();
    EXPECT_EQ(peer->ask("edit"), "ok\tEditing") << "released by DiscardPending";

    EXPECT_EQ(stored("Ana").telefone, "1111");
    EXPECT_EQ(stored("Bruno").telefone, "2222");
}

TEST_F(TwoInstances, AppendingAtOnceStoresEveryContactOnceWithDistinctIds)
{
    constexpr int kEach = 300;
    auto first = startPeer();
    auto second = startPeer();
    // Both start before either answers.
    first->writeLine("append\t" + std::to_string(kEach) + "\tPrimeiro ");
    second->writeLine("append\t" + std::to_string(kEach) + "\tSegundo ");
    const auto firstDone = first->readLine(300s);
    const auto secondDone = second->readLine(300s);
    ASSERT_TRUE(firstDone && secondDone);
    const std::string expected = "ok\t" + std::to_string(kEach) + "\t0\t";
    EXPECT_EQ(*firstDone, expected);
    EXPECT_EQ(*secondDone, expected);

    const auto contacts = robust::readContacts(path);
    std::set<qint64> ids;
    std::multiset<QString> names;
    for (const Contact& contact : contacts) {
        ids.insert(contact.id);
        names.insert(contact.nome);
    }
    EXPECT_EQ(contacts.size(), 4u + 2 * kEach);
    EXPECT_EQ(ids.size(), contacts.size());
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(names.count(QStringLiteral("Primeiro %1").arg(i)), 1u) << i;
        EXPECT_EQ(names.count(QStringLiteral("Segundo %1").arg(i)), 1u) << i;
    }

    // This instance, open all along, sees them and can still write.
    robust::moveToName(mine, QStringLiteral("Segundo 299"));
    robust::appendContact(mine, {0, "Depois"});
    EXPECT_EQ(robust::readContacts(path).size(), 5u + 2 * kEach);
}

TEST_F(TwoInstances, AChangeByOneShowsInTheOtherAndIsNeverOverwrittenWithStaleValues)
{
    auto peer = startPeer();
    mine.setViewRows(10);
    mine.MoveFirst();
    ASSERT_EQ(mine.field(1).text(), "Ana");
    mine.MoveBy(1);

    ASSERT_EQ(peer->ask("goto\tAna").substr(0, 2), "ok");
    ASSERT_EQ(peer->ask("edit"), "ok\tEditing");
    ASSERT_EQ(peer->ask("set\t2\t5555"), "ok\tEditing");
    ASSERT_EQ(peer->ask("set\t5\tana@novo.com"), "ok\tEditing");
    ASSERT_EQ(peer->ask("write"), "ok\tBrowsing");

    // Moving back onto it reads it again.
    mine.MoveBy(-1);
    ASSERT_EQ(mine.field(1).text(), "Ana");
    EXPECT_EQ(mine.field(kTelefone).text(), "5555");
    EXPECT_EQ(mine.field(kEmail).text(), "ana@novo.com");

    // The peer changes it once more while this instance stays on it.
    ASSERT_EQ(peer->ask("edit"), "ok\tEditing");
    ASSERT_EQ(peer->ask("set\t2\t6666"), "ok\tEditing");
    ASSERT_EQ(peer->ask("write"), "ok\tBrowsing");
    mine.StartEdit();
    EXPECT_EQ(mine.field(kTelefone).text(), "6666") << "StartEdit reads the record again";
    mine.field(kTelefoneComercial).setText(QStringLiteral("7777"));
    mine.WritePending();

    const Contact ana = stored(QStringLiteral("Ana"));
    EXPECT_EQ(ana.telefone, "6666");
    EXPECT_EQ(ana.email, "ana@novo.com");
    EXPECT_EQ(ana.telefoneComercial, "7777");
    ASSERT_EQ(peer->ask("edit"), "ok\tEditing");
    EXPECT_EQ(peer->ask("values"), "ok\t" + std::to_string(ana.id) + "\tAna\t6666\t7777\t\tana@novo.com");
}

TEST_F(TwoInstances, AnotherProgramsOpenWriteNeverHoldsUpBrowsingOrSearching)
{
    // The other program added Beatriz (its key not computed: that waits for
    // this instance) and is in the middle of a write that adds Zilda.
    auto peer = startPeer();
    ASSERT_EQ(peer->ask("hold-write-adding\tBeatriz\tZilda"), "ok");
    mine.setViewRows(10);

    // Each of these would wait out the store's 2.5 s busy timeout if it
    // waited for the write at all; together they must take less than one.
    QElapsedTimer timer;
    timer.start();
    mine.MoveFirst();
    const QStringList shown = viewNames(mine);
    mine.MoveLast();
    mine.MoveBy(-1);
    mine.MoveBy(1);
    mine.MoveFirst();
    mine.MoveBy(2);
    const bool foundCarla = mine.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("car"));
    const bool foundZilda = mine.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("zil"));
    const bool foundBeatriz = mine.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("bea"));
    const QString found = mine.field(1).text();
    mine.MoveBy(1);
    const QString afterBeatriz = mine.field(1).text();
    const qint64 elapsed = timer.elapsed();
    EXPECT_LT(elapsed, 2500) << "the operations waited for the other program's write";

    // Beatriz, whose key is still to be computed, is in her place all the same.
    EXPECT_EQ(shown, (QStringList{"Ana", "Beatriz", "Bruno", "Carla", "Daniel"}));
    EXPECT_TRUE(foundCarla);
    EXPECT_FALSE(foundZilda) << "a write not yet committed is not shown";
    EXPECT_TRUE(foundBeatriz);
    EXPECT_EQ(found, QStringLiteral("Beatriz"));
    EXPECT_EQ(afterBeatriz, QStringLiteral("Bruno"));

    robust::Sql plainBefore(path);
    EXPECT_EQ(plainBefore.scalar("SELECT NomeChave IS NULL FROM Contatos WHERE Nome = 'Beatriz'"), "1");

    // Once the other program is done, the next read recomputes the key.
    EXPECT_EQ(peer->ask("release"), "ok");
    mine.MoveFirst();
    EXPECT_EQ(viewNames(mine), (QStringList{"Ana", "Beatriz", "Bruno", "Carla", "Daniel"}));
    robust::Sql plain(path);
    EXPECT_EQ(plain.scalar("SELECT NomeChave FROM Contatos WHERE Nome = 'Beatriz'"), "beatriz");
    EXPECT_EQ(plain.scalar("SELECT count(*) FROM ContatosReindexar"), "0");
}

} // namespace
