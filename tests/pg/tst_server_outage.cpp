// What an office's network does to the server's connections, in a network
// namespace the test makes (this binary started again inside it, with a
// server of its own on loopback TCP): packets dropped on the server's port,
// as by a pulled cable or a dropped VPN, while a timer must keep firing.
#include "PgTest.h"
#include "TableHelpers.h"

#include "ContactTable.h"
#include "Field.h"
#include "ServerLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

QString runCommand(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    *ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAll());
}

// Drops every packet to and from the server's TCP port while it lives.
class DroppedPackets {
public:
    DroppedPackets()
    {
        bool ok = false;
        const QString rules = QStringLiteral(
                                  "table inet ardelo_i20 { chain out { type filter hook output priority 0; "
                                  "tcp dport %1 drop; tcp sport %1 drop; }; }")
                                  .arg(PgServer::port());
        m_failure = runCommand(QStringLiteral("nft"), {rules}, &ok);
        if (ok)
            m_failure.clear();
    }
    ~DroppedPackets() { lift(); }
    void lift()
    {
        if (!m_failure.isEmpty() || m_lifted)
            return;
        m_lifted = true;
        bool ok = false;
        runCommand(QStringLiteral("nft"), {QStringLiteral("delete table inet ardelo_i20")}, &ok);
    }
    const QString& failure() const { return m_failure; }

private:
    QString m_failure;
    bool m_lifted = false;
};

// The largest gap between two firings of a 50 ms timer while it lives.
class Heartbeat {
public:
    Heartbeat()
    {
        m_sinceLast.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceLast.restart());
        });
        m_timer.start(50);
    }
    qint64 longestGapMs() const { return std::max(m_longestGapMs, m_sinceLast.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestGapMs = 0;
};

// Run only inside the namespace, by the test below.
class DISABLED_InNetworkNamespace : public PgTest {};

} // namespace

TEST(ServerNetwork, TheCasesOfDroppedPacketsPassInANetworkNamespaceOfTheirOwn)
{
    if (PgTest::skipWithoutServerPublic())
        GTEST_SKIP() << "no throwaway PostgreSQL server";
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a network namespace (unshare -n) and its nftables rules needs root";
    if (QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        GTEST_SKIP() << "nftables or iproute2 is not installed (scripts/install-deps --tests)";
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ARDELO_TEST_NETNS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--gtest_also_run_disabled_tests"),
                                            QStringLiteral("--gtest_filter=DISABLED_InNetworkNamespace.*")});
    ASSERT_TRUE(child.waitForFinished(240000)) << "the cases in the namespace did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ]")) && !output.contains(QStringLiteral("[  SKIPPED ]")))
        << output.toStdString();
}

// A save over a connection whose packets are lost fails within seconds with
// a clear error, the window's timers firing all along and a busy cursor
// shown; the typed values stay. The server ends the half-open session soon
// after, so that another computer may edit the contact, and once packets
// flow again the save goes through.
TEST_F(DISABLED_InNetworkNamespace, AHalfOpenConnectionFailsTheSaveInSecondsKeepsTheValuesAndFreesTheLock)
{
    QTemporaryDir folder;
    const QString overTcp = folder.filePath(QStringLiteral("tcp.db"));
    const QString overSocket = folder.filePath(QStringLiteral("socket.db"));
    serverlink::createLink(overTcp, server().tcpConninfo());
    serverlink::createLink(overSocket, conninfo());
    auto table = openTable(overTcp);
    addContact(*table, QStringLiteral("Ana"));
    table->StartEdit();
    table->fieldByName(QStringLiteral("Telefone")).setText(QStringLiteral("555"));
    std::vector<bool> waits;
    table->setServerWait([&](bool waiting) { waits.push_back(waiting); });

    DroppedPackets dropped;
    ASSERT_TRUE(dropped.failure().isEmpty()) << dropped.failure().toStdString();
    QElapsedTimer saving;
    saving.start();
    QString error;
    {
        const Heartbeat heartbeat;
        error = errorOf([&] { table->WritePending(); });
        EXPECT_LT(heartbeat.longestGapMs(), 1000) << "the event loop stopped while the save waited";
    }
    EXPECT_LT(saving.elapsed(), 30000);
    EXPECT_TRUE(error.contains(QStringLiteral("did not answer"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("may have been saved"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("host="))) << "the connection string is not shown";
    EXPECT_EQ(waits, (std::vector<bool>{true, false}));
    EXPECT_EQ(table->state(), RecordState::Editing);
    EXPECT_EQ(table->fieldByName(QStringLiteral("Telefone")).text(), QStringLiteral("555"));

    auto other = openTable(overSocket);
    EXPECT_TRUE(waitFor([&] { return errorOf([&] { other->StartEdit(); }).isEmpty(); }, 90000))
        << "the half-open session kept its lock";
    other->DiscardPending();

    dropped.lift();
    EXPECT_TRUE(waitFor([&] { return errorOf([&] { table->WritePending(); }).isEmpty(); }, 60000));
    EXPECT_EQ(table->state(), RecordState::Browsing);
    other->MoveFirst();
    EXPECT_EQ(other->fieldByName(QStringLiteral("Telefone")).text(), QStringLiteral("555"));
}
