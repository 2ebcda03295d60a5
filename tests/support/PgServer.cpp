/*
 * Builds a database cluster in a temporary folder, starts it and tears it down again. The
 * constructor works in a fixed order: check tools and folder, hand the folder to the server's
 * user, initdb, settings, watchdog, start. A required step that fails leaves its reason in
 * m_failure and ends the constructor early, so m_running stays false and stop() has nothing to do.
 * The initdb and pg_ctl commands go through run(), which picks the user they run as and reports
 * how they ended.
 */
#include "PgServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace ardelo::test {

namespace {

constexpr const char* kBin = "/usr/lib/postgresql/15/bin";
constexpr int kPort = 5432;  // only names the socket file: there is no TCP port
PgServer* g_current = nullptr;

// Makes one shell word of any text: inside single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again. For example, it's becomes
// 'it'\''s'.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

} // namespace

PgServer* PgServer::current()
{
    return g_current;
}

// Borrows the pointer without owning it, so the caller must replace it or set nullptr before that
// server is destroyed.
void PgServer::setCurrent(PgServer* server)
{
    g_current = server;
}

// Runs one tool to its end and returns true only for a normal exit with code 0. Needs a valid
// m_folder, and as root also the `postgres` user and runuser, which the constructor checks first.
bool PgServer::run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The folder belongs to the user the tool runs as; the test's own current folder may be closed
    // to `postgres`.
    process.setWorkingDirectory(m_folder->path());
    const QString path = m_bin + QLatin1Char('/') + program;
    if (::geteuid() == 0)
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                             QStringLiteral("--"), path} + arguments);
    else
        process.start(path, arguments);
    // False both when the program could not start and when two minutes pass; that is longer than
    // the 60 seconds pg_ctl is given to start the server.
    const bool finished = process.waitForFinished(120000);
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (output != nullptr)
        *output = said;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Keeps only the last line of what the tool wrote, or Qt's own reason if it wrote nothing.
        // The two-argument arg() fills both markers in one pass, so a "%1" in the tool's output
        // stays as it is.
        m_failure = QStringLiteral("%1 failed: %2").arg(program, said.isEmpty() ? process.errorString() : said.section(QLatin1Char('\n'), -1));
        return false;
    }
    return true;
}

PgServer::PgServer(bool tcp)
    : m_folder(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ardelo-pg-XXXXXX")))
    , m_bin(QString::fromLatin1(kBin))
{
    if (!QFileInfo(m_bin + QStringLiteral("/initdb")).isExecutable()) {
        m_failure = QStringLiteral("PostgreSQL 15 is not installed (no %1/initdb)").arg(m_bin);
        return;
    }
    if (!m_folder->isValid()) {
        m_failure = QStringLiteral("cannot make a temporary folder");
        return;
    }
    if (::geteuid() == 0) {
        const passwd* postgres = ::getpwnam("postgres");
        if (postgres == nullptr || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()) {
            m_failure = QStringLiteral("running as root without a `postgres` user (or runuser) to run the server");
            return;
        }
        // QTemporaryDir makes a folder that only its owner, here root, can enter; without the new
        // owner initdb could not create anything in it.
        if (::chown(QFile::encodeName(m_folder->path()).constData(), postgres->pw_uid, postgres->pw_gid) != 0) {
            m_failure = QStringLiteral("cannot give the temporary folder to the `postgres` user");
            return;
        }
    }
    const QString data = m_folder->filePath(QStringLiteral("data"));
    // Trust authentication is why the connection strings carry no password, and skipping the sync
    // saves time on data that is thrown away anyway.
    if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                                        QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                                        QStringLiteral("UTF8"), QStringLiteral("--no-locale"), QStringLiteral("--no-sync")}))
        return;
    QFile conf(data + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::Append | QIODevice::Text)) {
        m_failure = QStringLiteral("cannot write postgresql.conf");
        return;
    }
    // The certificate comes after initdb, which refuses a folder that already holds files. The ssl
    // lines are written only once both files exist, because the server would not start without
    // them.
    if (tcp && makeServerCertificate(data))
        conf.write("ssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n");
    // Settings appended at the end win over earlier ones. Each arg() fills the lowest marker left,
    // so the folder goes to %1, the port to %2 and the address to %3, although %3 stands first in
    // the text.
    conf.write(QStringLiteral("listen_addresses = '%3'\nunix_socket_directories = '%1'\nport = %2\n")
                   .arg(m_folder->path())
                   .arg(kPort)
                   .arg(tcp ? QStringLiteral("127.0.0.1") : QString())
                   .toUtf8());
    conf.close();
    // Started before the server, so that a test killed during the start is covered too.
    startWatchdog();
    if (!run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-l"),
                                        m_folder->filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                                        QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")}))
        return;
    m_running = true;
}

// A self-signed certificate, so that TCP clients may ask for TLS. False
// (and no TLS) without openssl.
bool PgServer::makeServerCertificate(const QString& data)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"),
                                              QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-nodes"),
                                              QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                              QStringLiteral("-keyout"), data + QStringLiteral("/server.key"),
                                              QStringLiteral("-out"), data + QStringLiteral("/server.crt")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    // The server refuses a private key that its group or others can read.
    QFile::setPermissions(data + QStringLiteral("/server.key"), QFile::ReadOwner | QFile::WriteOwner);
    // As root, openssl made both files root's own, and the server runs as `postgres`, which could
    // not read a key closed to everyone but root.
    if (::geteuid() == 0) {
        const passwd* postgres = ::getpwnam("postgres");
        for (const char* name : {"/server.key", "/server.crt"})
            if (postgres == nullptr
                || ::chown(QFile::encodeName(data + QLatin1String(name)).constData(), postgres->pw_uid, postgres->pw_gid) != 0)
                return false;
    }
    m_tls = true;
    return true;
}

PgServer::~PgServer()
{
    stop();
    m_folder.reset();  // before the watchdog wakes up to remove it too
    if (m_watchdogPipe >= 0)
        ::close(m_watchdogPipe);
}

void PgServer::stop() noexcept
{
    if (!m_running)
        return;
    // Cleared first, so a second call does nothing. Immediate mode skips the orderly shutdown,
    // since the data goes away with the folder.
    m_running = false;
    run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_folder->filePath(QStringLiteral("data")),
                                   QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                                   QStringLiteral("stop")});
}

// Fast mode shuts down in order, so committed data is still there afterwards; the port and socket
// stay the same, and so do the connection strings.
bool PgServer::restart()
{
    return run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_folder->filePath(QStringLiteral("data")),
                                          QStringLiteral("-l"), m_folder->filePath(QStringLiteral("server.log")),
                                          QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                                          QStringLiteral("restart")});
}

// A child process that waits for this process to end (its end of a pipe
// closes however it ends, kill -9 included) and then stops the server and
// removes the folder, so that no server outlives a crashed test.
void PgServer::startWatchdog()
{
    int fds[2];
    // Close-on-exec keeps the write end out of the programs this process starts; a copy held by
    // one of them would delay the end of file that the watchdog waits for.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const QString data = m_folder->filePath(QStringLiteral("data"));
    // A shell of its own from the start (not a copy of this program that a
    // kill by the test's name would take along): it reads the pipe until
    // this process ends, then stops the server.
    const QString stop = QStringLiteral("cat >/dev/null; ")
        + (::geteuid() == 0 ? QStringLiteral("runuser -u postgres -- ") : QString())
        + quoted(m_bin + QStringLiteral("/pg_ctl")) + QStringLiteral(" -D ") + quoted(data)
        + QStringLiteral(" -m immediate -w stop >/dev/null 2>&1; rm -rf ") + quoted(m_folder->path());
    // Made before the fork, so the child has only system calls left to do before it becomes the
    // shell.
    const QByteArray script = stop.toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        // The constructor goes on without a watchdog here: m_failure is untouched.
        return;
    }
    if (pid == 0) {
        ::close(fds[1]);
        ::setsid();  // not in the test's process group: outlives a kill of it
        ::dup2(fds[0], STDIN_FILENO);
        ::execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    // Nothing is ever written to it. Holding it open is the signal, and closing it ends the
    // shell's cat.
    m_watchdogPipe = fds[1];
}

QString PgServer::socketFolder() const
{
    return m_folder->path();
}

QString PgServer::tcpConninfo(const QString& role, const QString& database) const
{
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3").arg(kPort).arg(database, role);
}

int PgServer::port()
{
    return kPort;
}

// A host that begins with a slash is taken by libpq as the folder of the socket, and the port
// completes the socket's file name, .s.PGSQL.5432.
QString PgServer::conninfo(const QString& role, const QString& database) const
{
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(m_folder->path()).arg(kPort).arg(database, role);
}

} // namespace ardelo::test
