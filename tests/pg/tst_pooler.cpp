// The phone book through pgbouncer, started by the test in front of the
// throwaway server on Unix sockets: session pooling works as a server does;
// a pool that hands sessions out per transaction is refused, naming the
// session pooling Ardelo needs.
#include "PgTest.h"

#include "pg/PgEngine.h"
#include "sqlite/Schema.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

constexpr int kBouncerPort = 6432;  // names the socket file in the bouncer's own folder

// pgbouncer in `poolMode`, in a temporary folder, until destroyed.
class Bouncer {
public:
    explicit Bouncer(const QString& poolMode)
        : m_folder(QDir::tempPath() + QStringLiteral("/ardelo-bouncer-XXXXXX"))
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pgbouncer"), {QStringLiteral("/usr/sbin")});
        if (program.isEmpty()) {
            m_failure = QStringLiteral("pgbouncer is not installed (scripts/install-deps --tests)");
            return;
        }
        QFile users(m_folder.filePath(QStringLiteral("users.txt")));
        QFile ini(m_folder.filePath(QStringLiteral("pgbouncer.ini")));
        if (!users.open(QIODevice::WriteOnly) || !ini.open(QIODevice::WriteOnly)) {
            m_failure = QStringLiteral("cannot write pgbouncer's files");
            return;
        }
        users.write("\"postgres\" \"\"\n");
        users.close();
        ini.write(QStringLiteral("[databases]\n* = host=%1 port=%2\n[pgbouncer]\nlisten_addr =\nunix_socket_dir = %3\n"
                                 "listen_port = %4\nauth_type = trust\nauth_file = %5\npool_mode = %6\n"
                                 "logfile = %7\n")
                      .arg(PgServer::current()->socketFolder())
                      .arg(PgServer::port())
                      .arg(m_folder.path())
                      .arg(kBouncerPort)
                      .arg(users.fileName(), poolMode, m_folder.filePath(QStringLiteral("pgbouncer.log")))
                      .toUtf8());
        ini.close();
        QStringList arguments{program, ini.fileName()};
        QString starter = program;
        if (::geteuid() == 0) {
            // pgbouncer refuses to run as root; setpriv runs it in this process.
            const passwd* postgres = ::getpwnam("postgres");
            if (postgres == nullptr
                || ::chown(QFile::encodeName(m_folder.path()).constData(), postgres->pw_uid, postgres->pw_gid) != 0) {
                m_failure = QStringLiteral("no `postgres` user to run pgbouncer");
                return;
            }
            starter = QStringLiteral("setpriv");
            arguments.prepend(QStringLiteral("--clear-groups"));
            arguments.prepend(QStringLiteral("--regid=postgres"));
            arguments.prepend(QStringLiteral("--reuid=postgres"));
        } else {
            arguments.removeFirst();
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(starter, arguments);
        const QString socket = m_folder.filePath(QStringLiteral(".s.PGSQL.%1").arg(kBouncerPort));
        const QDeadlineTimer deadline(30000);
        while (!QFile::exists(socket) && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            QThread::msleep(20);
        if (!QFile::exists(socket))
            m_failure = QStringLiteral("pgbouncer did not start: ") + QString::fromLocal8Bit(m_process.readAll());
    }
    ~Bouncer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    const QString& failure() const { return m_failure; }
    QString conninfo() const
    {
        return QStringLiteral("host=%1 port=%2 dbname=postgres user=postgres").arg(m_folder.path()).arg(kBouncerPort);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_failure;
};

class PoolerTest : public PgTest {};

ContactValues named(const QString& nome)
{
    ContactValues values;
    values[1] = nome;
    return values;
}

} // namespace

TEST_F(PoolerTest, SessionPoolingWorksAndTransactionPoolingIsRefusedNamingSessionPooling)
{
    {
        const Bouncer bouncer(QStringLiteral("session"));
        if (!bouncer.failure().isEmpty())
            GTEST_SKIP() << bouncer.failure().toStdString();
        pg::PgEngine mine(bouncer.conninfo(), QStringLiteral("Table1"));
        pg::PgEngine theirs(bouncer.conninfo(), QStringLiteral("Table1"));
        const qint64 id = mine.insert(named(QStringLiteral("Ana")), schema::foldedKey(QStringLiteral("Ana")).toUtf8(),
                                      "6f1d7c1e-0000-4000-8000-000000000001", {}).id;
        ASSERT_TRUE(mine.tryLock(id));
        EXPECT_FALSE(theirs.tryLock(id)) << "the lock stays with its session";
        ASSERT_TRUE(theirs.byId(id).has_value());
    }
    for (const QString& mode : {QStringLiteral("transaction"), QStringLiteral("statement")}) {
        const Bouncer bouncer(mode);
        ASSERT_TRUE(bouncer.failure().isEmpty()) << bouncer.failure().toStdString();
        // A first computer through the pool, then a second one.
        for (int computer = 0; computer < 2; ++computer) {
            try {
                pg::PgEngine store(bouncer.conninfo(), QStringLiteral("Table1"));
                ADD_FAILURE() << mode.toStdString() << " pooling was not noticed";
            } catch (const pg::PgError& error) {
                EXPECT_EQ(error.fault(), EngineFault::Refused);
                EXPECT_TRUE(error.message().contains(QStringLiteral("pool_mode = session")))
                    << mode.toStdString() << ": " << error.message().toStdString();
            }
        }
    }
}
