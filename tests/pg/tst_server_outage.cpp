// What an office's network does to the server's connections, in network
// and mount namespaces the test makes (this binary started again inside
// them, with a server of its own on loopback TCP): packets dropped on the
// server's port, as by a pulled cable or a dropped VPN, and a name server
// that never answers, while a timer must keep firing.
#include "PgTest.h"
#include "TableHelpers.h"

#include "table/ContactTable.h"
#include "table/Field.h"
#include "sqlite/ServerLink.h"
#include "pg/PgEngine.h"
#include "pg/Pq.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

TEST(ServerNetwork, TheCasesOfDroppedPacketsAndASilentNameServerPassInNamespacesOfTheirOwn)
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
    child.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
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
    QString meanwhile;
    {
        const Heartbeat heartbeat;
        // A window resized, and a command asked from the event loop, while
        // the save waits: neither starts inside it.
        QTimer::singleShot(2000, [&] {
            table->setViewRows(7);
            meanwhile = errorOf([&] { table->MoveBy(1); });
        });
        error = errorOf([&] { table->WritePending(); });
        EXPECT_LT(heartbeat.longestGapMs(), 1000) << "the event loop stopped while the save waited";
    }
    EXPECT_TRUE(meanwhile.contains(QStringLiteral("still waiting"))) << meanwhile.toStdString();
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

// The name server of /etc/resolv.conf never answers (a UDP socket on
// 127.0.0.1:53 that reads nothing), and /etc/hosts names the server only
// while the test says so. Reconnecting in the background, and an operation
// that connects, look the name up without stopping the event loop.
TEST_F(DISABLED_InNetworkNamespace, ASilentNameServerNeverStopsTheEventLoopWhileConnectingAgain)
{
    const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    QTemporaryDir folder;
    const QString resolvConf = folder.filePath(QStringLiteral("resolv.conf"));
    const QString hosts = folder.filePath(QStringLiteral("hosts"));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);  // written in place: the bind mount keeps the file
        return file.open(QIODevice::ReadWrite | QIODevice::Truncate) && file.write(text) == text.size();
    };
    const QByteArray named = "127.0.0.1 localhost\n127.0.0.1 escritorio.ardelo-teste\n";
    ASSERT_TRUE(write(resolvConf, "nameserver 127.0.0.1\noptions timeout:3 attempts:2\n"));
    ASSERT_TRUE(write(hosts, named));
    bool mounted = false;
    runCommand(QStringLiteral("mount"), {QStringLiteral("--bind"), resolvConf, QStringLiteral("/etc/resolv.conf")}, &mounted);
    ASSERT_TRUE(mounted);
    runCommand(QStringLiteral("mount"), {QStringLiteral("--bind"), hosts, QStringLiteral("/etc/hosts")}, &mounted);
    ASSERT_TRUE(mounted);

    std::unique_ptr<pg::PgEngine> opened;
    const QString opening = errorOf([&] {
        opened = std::make_unique<pg::PgEngine>(
            QStringLiteral("host=escritorio.ardelo-teste port=%1 dbname=postgres user=postgres").arg(PgServer::port()),
            QStringLiteral("Table1"));
    });
    ASSERT_TRUE(opened) << opening.toStdString();
    pg::PgEngine& store = *opened;
    ASSERT_TRUE(write(hosts, "127.0.0.1 localhost\n"));  // the name now goes to the silent server
    admin().exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE client_addr IS NOT NULL");
    {
        // The store notices the loss and tries again in the background, a
        // lookup each time; then an operation connects, and gives up.
        const Heartbeat heartbeat;
        QElapsedTimer idle;
        idle.start();
        waitFor([&] { return idle.elapsed() > 8000; }, 20000);
        const QString error = errorOf([&] { store.isEmpty(); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot connect to the server \"postgres@escritorio.ardelo-teste:")))
            << error.toStdString();
        EXPECT_LT(heartbeat.longestGapMs(), 1000) << "the event loop stopped for a name lookup";
    }
    ASSERT_TRUE(write(hosts, named));
    EXPECT_TRUE(waitFor([&] { return errorOf([&] { store.isEmpty(); }).isEmpty(); }, 60000));
    ::close(silent);
}

// A client key protected by a passphrase: libpq would have OpenSSL ask for
// it on the terminal, where nobody reads. The connection fails at once
// instead, saying where the passphrase belongs.
TEST_F(DISABLED_InNetworkNamespace, AClientKeyWithAPassphraseFailsAtOnceSayingWhereThePassphraseBelongs)
{
    if (!server().hasTls())
        GTEST_SKIP() << "openssl is not installed: the server takes no TLS";
    QTemporaryDir folder;
    const QString key = folder.filePath(QStringLiteral("cliente.key"));
    const QString certificate = folder.filePath(QStringLiteral("cliente.crt"));
    bool made = false;
    runCommand(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"),
                                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-newkey"),
                                           QStringLiteral("rsa:2048"), QStringLiteral("-passout"),
                                           QStringLiteral("pass:Segr3do"), QStringLiteral("-subj"),
                                           QStringLiteral("/CN=postgres"), QStringLiteral("-keyout"), key,
                                           QStringLiteral("-out"), certificate},
               &made);
    ASSERT_TRUE(made);
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
    const QString conninfo = server().tcpConninfo()
        + QStringLiteral(" sslmode=require sslcert='%1' sslkey='%2'").arg(certificate, key);
    QElapsedTimer connecting;
    connecting.start();
    try {
        pg::Connection connection(conninfo, QStringLiteral("escritorio"));
        FAIL() << "connected with a key whose passphrase nobody gave";
    } catch (const pg::PgError& error) {
        EXPECT_EQ(error.fault(), EngineFault::Unreachable);
        EXPECT_TRUE(error.message().contains(QStringLiteral("passphrase")) && error.message().contains(QStringLiteral("0600")))
            << error.message().toStdString();
    }
    EXPECT_LT(connecting.elapsed(), 10000);
}
