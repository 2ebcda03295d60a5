// Two computers on one shared folder: two sshfs mounts of one folder over
// the loopback, each with its own cache and its own locks, as two
// computers' mounts of a network drive are. A private sshd is started for
// the test (its own host key and authorized key, 127.0.0.1 only) and
// everything is stopped at the end.

#include "sqlite/InUseMarker.h"
#include "sqlite/ServerLink.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

using namespace std::chrono_literals;
using robust::Child;
using robust::Contact;

namespace {

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output != nullptr)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

bool accepts(int port)
{
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

// One folder ("share") and two sshfs mounts of it ("computer A" and
// "computer B"), through a private sshd on the loopback. Whatever started
// is stopped by the destructor, also when the test fails.
class TwoMounts {
public:
    TwoMounts()
    {
        const QString sshd = QStringLiteral("/usr/sbin/sshd");
        const QString sshfs = QStandardPaths::findExecutable(QStringLiteral("sshfs"));
        const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
        m_fusermount = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
        if (m_fusermount.isEmpty())
            m_fusermount = QStandardPaths::findExecutable(QStringLiteral("fusermount"));
        if (!QFile::exists(sshd) || sshfs.isEmpty() || keygen.isEmpty() || m_fusermount.isEmpty()) {
            m_skip = "sshd, sshfs, ssh-keygen or fusermount is missing (packages openssh-server, sshfs)";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_skip = "/dev/fuse cannot be used here";
            return;
        }
        const QString keys = m_folder.file(QStringLiteral("keys"));
        QDir().mkpath(keys);
        QDir().mkpath(share());
        QDir().mkpath(mountA());
        QDir().mkpath(mountB());
        for (const char* key : {"host", "client"})
            if (!run(keygen, {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                              QString(), QStringLiteral("-f"), keys + QLatin1Char('/') + QLatin1String(key)})) {
                m_skip = "ssh-keygen failed";
                return;
            }
        QFile::copy(keys + QStringLiteral("/client.pub"), keys + QStringLiteral("/authorized_keys"));
        // Privilege separation needs this folder; the package's service makes it at boot.
        if (::geteuid() == 0)
            QDir().mkpath(QStringLiteral("/run/sshd"));
        const int port = freeLoopbackPort();
        QFile config(keys + QStringLiteral("/sshd_config"));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/host\nAuthorizedKeysFile %2/authorized_keys\n"
                                    "PasswordAuthentication no\nKbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                                    "StrictModes no\nUsePAM no\nLogLevel QUIET\nPidFile %2/sshd.pid\nSubsystem sftp internal-sftp\n")
                         .arg(port)
                         .arg(keys)
                         .toLocal8Bit());
        config.close();
        m_sshd = std::make_unique<Child>(sshd.toStdString(),
                                         std::vector<std::string>{"-D", "-e", "-f", config.fileName().toStdString()});
        for (int wait = 0; wait < 100 && !accepts(port); ++wait)
            std::this_thread::sleep_for(50ms);
        if (!accepts(port)) {
            m_skip = "the private sshd did not start";
            return;
        }
        const QString user = QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER"));
        for (const QString& mount : {mountA(), mountB()}) {
            QString output;
            if (!run(sshfs, {QStringLiteral("-p"), QString::number(port), QStringLiteral("-o"),
                             QStringLiteral("IdentityFile=%1/client,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                                            "BatchMode=yes,LogLevel=ERROR")
                                 .arg(keys),
                             QStringLiteral("%1@127.0.0.1:%2").arg(::geteuid() == 0 ? QStringLiteral("root") : user, share()), mount},
                     &output)) {
                m_skip = "sshfs cannot mount over the loopback here: " + output.toStdString();
                return;
            }
            m_mounted.push_back(mount);
        }
    }

    ~TwoMounts()
    {
        for (const QString& mount : m_mounted)
            run(m_fusermount, {QStringLiteral("-u"), QStringLiteral("-z"), mount});
        m_sshd.reset();  // killed and reaped
    }

    const std::string& skipReason() const { return m_skip; }
    QString share() const { return m_folder.file(QStringLiteral("share")); }
    QString mountA() const { return m_folder.file(QStringLiteral("a")); }
    QString mountB() const { return m_folder.file(QStringLiteral("b")); }

private:
    robust::TempFolder m_folder;
    QString m_fusermount;
    std::unique_ptr<Child> m_sshd;
    std::vector<QString> m_mounted;
    std::string m_skip;
};

std::unique_ptr<Child> openedOn(const QString& mount, std::string* answer)
{
    auto peer = std::make_unique<Child>(ARDELO_PEER, std::vector<std::string>{(mount + QStringLiteral("/banco.db")).toStdString()});
    *answer = peer->ask("open", 60s);
    return peer;
}

void quit(std::unique_ptr<Child>& peer)
{
    peer->writeLine("quit");
    peer->wait();
    peer.reset();
}

TEST(SharedDrive, TwoComputersNeverBothWriteAndEveryConfirmedContactIsKept)
{
    TwoMounts drive;
    if (!drive.skipReason().empty())
        GTEST_SKIP() << drive.skipReason();
    const QString book = drive.share() + QStringLiteral("/banco.db");
    const QString marker = book + QStringLiteral("-em-uso");
    robust::makePhoneBook(book, {{0, "Ana", "1000"}, {0, "Bruno", "2000"}});

    // Computer A opens first and writes; computer B is refused while A has it.
    std::string answer;
    auto first = openedOn(drive.mountA(), &answer);
    ASSERT_EQ(answer, "ok");
    EXPECT_TRUE(QFile::exists(marker));
    auto refused = openedOn(drive.mountB(), &answer);
    EXPECT_EQ(answer.rfind("error\t", 0), 0u) << answer;
    EXPECT_NE(answer.find("is in use"), std::string::npos) << answer;
    refused.reset();
    EXPECT_EQ(first->ask("append\t30\tPrimeiro "), "ok\t30\t0\t");

    // A second window on computer A works as on a local disk: it sees the
    // first one's contacts, and the record locks hold between them.
    auto firstToo = openedOn(drive.mountA(), &answer);
    ASSERT_EQ(answer, "ok");
    EXPECT_EQ(firstToo->ask("append\t2\tJanela "), "ok\t2\t0\t");
    EXPECT_EQ(firstToo->ask("goto\tPrimeiro 29").substr(0, 3), "ok\t");
    EXPECT_EQ(first->ask("goto\tJanela 1").substr(0, 3), "ok\t");
    ASSERT_EQ(firstToo->ask("goto\tAna").substr(0, 3), "ok\t");
    ASSERT_EQ(firstToo->ask("edit"), "ok\tEditing");
    ASSERT_EQ(first->ask("goto\tAna").substr(0, 3), "ok\t");
    EXPECT_NE(first->ask("edit").find("locked"), std::string::npos);
    ASSERT_EQ(firstToo->ask("discard"), "ok\tBrowsing");
    refused = openedOn(drive.mountB(), &answer);
    EXPECT_EQ(answer.rfind("error\t", 0), 0u) << "B got in while A still writes: " << answer;
    refused.reset();

    // A closes; now B may write, and sees everything A wrote.
    quit(first);
    EXPECT_TRUE(QFile::exists(marker)) << "removed while a window of A is still open";
    quit(firstToo);
    EXPECT_FALSE(QFile::exists(marker));
    auto second = openedOn(drive.mountB(), &answer);
    ASSERT_EQ(answer, "ok");
    EXPECT_EQ(second->ask("goto\tJanela 0").substr(0, 3), "ok\t");
    EXPECT_EQ(second->ask("append\t30\tSegundo "), "ok\t30\t0\t");

    // B ends without closing (a power cut): A finds the mark of a program
    // that is gone and takes it over.
    second->kill9();
    second->wait();
    second.reset();
    ASSERT_TRUE(QFile::exists(marker));
    auto again = openedOn(drive.mountA(), &answer);
    EXPECT_EQ(answer, "ok");
    quit(again);

    // A mark left by another computer is never taken over: the error names
    // it and says how to free the phone book.
    {
        QFile foreign(marker);
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("host=outro-computador\nboot=x\ndevice=1\npid=1\nstarted=1\nsince=2026-01-05T14:30:00Z\n");
    }
    auto blocked = openedOn(drive.mountA(), &answer);
    EXPECT_NE(answer.find("in use on another computer (outro-computador, since 2026-01-05"), std::string::npos) << answer;
    EXPECT_NE(answer.find("delete the file \"banco.db-em-uso\""), std::string::npos) << answer;
    blocked.reset();
    ASSERT_TRUE(QFile::remove(marker));
    again = openedOn(drive.mountA(), &answer);
    EXPECT_EQ(answer, "ok");
    quit(again);

    // Every confirmed contact is in the file, which is sound and uses the
    // rollback journal: no write-ahead log on a shared drive.
    EXPECT_EQ(robust::integrityCheck(book), "ok");
    std::multiset<QString> names;
    for (const Contact& contact : robust::readContacts(book))
        names.insert(contact.nome);
    EXPECT_EQ(names.size(), 2u + 30 + 2 + 30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(names.count(QStringLiteral("Primeiro %1").arg(i)), 1u) << i;
        EXPECT_EQ(names.count(QStringLiteral("Segundo %1").arg(i)), 1u) << i;
    }
    EXPECT_EQ(robust::Sql(book).scalar("PRAGMA journal_mode"), "delete");
    EXPECT_FALSE(QFile::exists(book + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(book + QStringLiteral("-shm")));
}

// A peer on `mount` started through `wrapper` (a command line that ends
// where the peer's own begins).
std::unique_ptr<Child> openedThrough(const std::vector<std::string>& wrapper, const QString& mount, std::string* answer)
{
    std::vector<std::string> arguments(wrapper.begin() + 1, wrapper.end());
    arguments.push_back(ARDELO_PEER);
    arguments.push_back((mount + QStringLiteral("/banco.db")).toStdString());
    auto peer = std::make_unique<Child>(wrapper.front(), arguments);
    *answer = peer->ask("open", 60s);
    return peer;
}

bool canRun(const std::vector<std::string>& wrapper)
{
    QStringList arguments;
    for (size_t i = 1; i < wrapper.size(); ++i)
        arguments << QString::fromStdString(wrapper[i]);
    arguments << QStringLiteral("/bin/true");
    return run(QString::fromStdString(wrapper.front()), arguments);
}

// Another computer with this one's host name (a clone, a container on this
// kernel) never takes over this computer's mark, whether its program still
// runs or was killed: only this computer, after a restart or once its own
// program is gone, may.
TEST(SharedDrive, AMarkIsTakenOverOnlyByItsOwnComputer)
{
    TwoMounts drive;
    if (!drive.skipReason().empty())
        GTEST_SKIP() << drive.skipReason();
    robust::TempFolder ids;
    const std::string otherId = ids.file(QStringLiteral("other-id")).toStdString();
    {
        QFile file(QString::fromStdString(otherId));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789abcdef0123456789abcdef\n");
    }
    // Another /etc/machine-id and boot id, or another boot id only, seen
    // by the peer alone (its own mount namespace).
    auto withIds = [&](bool machine) {
        const std::string binds = (machine ? "mount --bind " + otherId + " /etc/machine-id && " : std::string())
            + "mount --bind " + otherId + " /proc/sys/kernel/random/boot_id && exec \"$0\" \"$@\"";
        return std::vector<std::string>{"/usr/bin/unshare", "--mount", "--kill-child", "--fork", "/bin/sh", "-c", binds};
    };
    struct Case {
        const char* what;
        std::vector<std::string> wrapper;
        const char* refusalWhileRunning;  // nullptr: not tried (it cannot happen)
        const char* refusalOnceKilled;    // nullptr: taken over
    };
    const std::vector<Case> cases = {
        {"a container of this kernel with the same host name",
         {"/usr/bin/unshare", "--uts", "--pid", "--mount", "--fork", "--mount-proc", "--kill-child"},
         "in use on this computer", "in use on this computer"},
        {"a clone: the same host name, its own machine id and boot", withIds(true), "in use on another computer",
         "in use on another computer"},
        {"this computer after a restart", withIds(false), nullptr, nullptr},
    };
    const QString book = drive.share() + QStringLiteral("/banco.db");
    const QString marker = book + QStringLiteral("-em-uso");
    robust::makePhoneBook(book, {{0, "Ana", "1000"}});
    int written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!canRun(c.wrapper))
            GTEST_SKIP() << "cannot start a program in new namespaces here (unshare)";
        std::string answer;
        auto holder = openedOn(drive.mountA(), &answer);
        ASSERT_EQ(answer, "ok");
        ASSERT_EQ(holder->ask("append\t5\tC" + std::to_string(written) + " "), "ok\t5\t0\t");
        written += 5;
        if (c.refusalWhileRunning != nullptr) {
            auto other = openedThrough(c.wrapper, drive.mountB(), &answer);
            EXPECT_NE(answer.find(c.refusalWhileRunning), std::string::npos) << answer;
        }
        holder->kill9();
        holder->wait();
        holder.reset();
        auto other = openedThrough(c.wrapper, drive.mountB(), &answer);
        if (c.refusalOnceKilled != nullptr) {
            EXPECT_NE(answer.find(c.refusalOnceKilled), std::string::npos) << answer;
            EXPECT_NE(answer.find("delete the file \"banco.db-em-uso\""), std::string::npos) << answer;
            other.reset();
            ASSERT_TRUE(QFile::exists(marker));
            ASSERT_TRUE(QFile::remove(marker));
        } else {
            EXPECT_EQ(answer, "ok");
            quit(other);
        }
        EXPECT_FALSE(QFile::exists(marker));
    }
    EXPECT_EQ(robust::integrityCheck(book), "ok");
    EXPECT_EQ(robust::readContacts(book).size(), size_t(1 + written));
}

// Windows started at once on two computers: each either opens the phone
// book or is told plainly that the other holds it, never that an unknown
// computer does; and never do both write it.
TEST(SharedDrive, WindowsStartedAtOnceSeeAWholeMark)
{
    TwoMounts drive;
    if (!drive.skipReason().empty())
        GTEST_SKIP() << drive.skipReason();
    const QString book = drive.share() + QStringLiteral("/banco.db");
    robust::makePhoneBook(book);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<Child>> peers;
        for (const QString& mount : {drive.mountA(), drive.mountB(), drive.mountA(), drive.mountB()})
            peers.push_back(std::make_unique<Child>(ARDELO_PEER, std::vector<std::string>{(mount + QStringLiteral("/banco.db")).toStdString()}));
        for (auto& peer : peers)
            peer->writeLine("open");
        std::set<size_t> opened;
        std::string answers;
        for (size_t i = 0; i < peers.size(); ++i) {
            const auto answer = peers[i]->readLine(60s);
            ASSERT_TRUE(answer.has_value());
            answers += "\n" + *answer;
            if (*answer == "ok")
                opened.insert(i % 2);
            else  // (a window of the same computer may find the other one still opening: "try again")
                EXPECT_TRUE(answer->find("in use on this computer through another mount") != std::string::npos
                            || answer->find("in use by another program; try again") != std::string::npos)
                    << *answer;
        }
        EXPECT_EQ(opened.size(), 1u) << "both computers opened it for writing, or neither did:" << answers;
        for (auto& peer : peers)
            quit(peer);
        EXPECT_FALSE(QFile::exists(book + QStringLiteral("-em-uso")));
    }
}

} // namespace

// A link to a server on a shared drive is only read: a mark beside it (here
// one of another computer) never keeps a computer from opening it, and
// none is made.
TEST(SharedDrive, ALinkIsReadWithoutMarkingTheDriveInUse)
{
    TwoMounts drive;
    if (!drive.skipReason().empty())
        GTEST_SKIP() << drive.skipReason();
    const QString link = drive.share() + QStringLiteral("/banco.db");
    ardelo::serverlink::createLink(link, QStringLiteral("postgresql:///agenda?host=/nonexistent-ardelo-socket"));
    const QString marker = link + QStringLiteral("-em-uso");
    {
        QFile foreign(marker);
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("host=outro-computador\nboot=x\ndevice=1\npid=1\nstarted=1\nsince=2026-01-05T14:30:00Z\n");
    }
    std::string answer;
    auto opened = openedOn(drive.mountA(), &answer);
    EXPECT_EQ(answer.find("in use"), std::string::npos) << answer;
    EXPECT_NE(answer.find("nonexistent-ardelo-socket"), std::string::npos) << "the server is what failed: " << answer;
    opened.reset();
    ASSERT_TRUE(QFile::remove(marker));
    opened = openedOn(drive.mountB(), &answer);
    opened.reset();
    EXPECT_FALSE(QFile::exists(marker));
}

// A mark this program may not write (mode 0444, or another user's) is only
// said to be removable when it is certainly this computer's own and its
// holder gone; one whose holder still runs is not.
TEST(InUseMark, OneThatMayNotBeWrittenIsCalledStaleOnlyWhenItsHolderIsGone)
{
    for (const bool holderRuns : {false, true}) {
        SCOPED_TRACE(holderRuns ? "its holder still runs" : "its holder is gone");
        robust::TempFolder folder;
        const QString book = folder.file(QStringLiteral("banco.db"));
        robust::makePhoneBook(book);
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(book).constData(), &status), 0);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ardelo::InUseMarker marker;
            const bool marked = marker.acquire(book, book, status) == 0;
            (void)!::write(ready[1], marked ? "y" : "n", 1);
            if (holderRuns)
                ::pause();
            ::_exit(0);  // no destructor: the mark stays, as after a crash
        }
        char answer = 0;
        ASSERT_EQ(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_EQ(answer, 'y');
        if (!holderRuns)
            ::waitpid(holder, nullptr, 0);
        const QByteArray mark = QFile::encodeName(ardelo::InUseMarker::pathFor(book));
        ASSERT_EQ(::chmod(mark.constData(), 0444), 0);
        {
            robust::FileModesBind modes;
            ardelo::InUseMarker marker;
            EXPECT_EQ(marker.acquire(book, book, status), EACCES);
            EXPECT_EQ(marker.refusedMarkIsStale(), !holderRuns);
        }
        if (holderRuns) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    }
}
