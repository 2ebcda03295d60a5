#include "InUseMarker.h"

#include "engine/Error.h"
#include "engine/UserText.h"

#include <QDateTime>
#include <QFile>
#include <QList>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace ardelo {

namespace {

// Who holds a mark. A computer is named by what clones and containers do
// not share: its machine id (/etc/machine-id) with the kernel's id of its
// current boot; a program by its pid namespace, its pid and its start time.
// Marks of earlier releases have no machine and no namespace: they are
// read, joined through the same mount, and otherwise never taken over.
struct Holder {
    QByteArray host;
    QByteArray machine;  // /etc/machine-id; empty in earlier marks or where there is none
    QByteArray boot;     // the kernel's id of the computer's current boot
    QByteArray pidNamespace;  // the inode of the holder's pid namespace; empty in earlier marks
    QByteArray device;   // the mount, as this computer numbers it
    qint64 pid = 0;
    QByteArray started;  // the process's start time, so that a reused pid does not count
    QByteArray since;    // ISO 8601, UTC
    bool seesOwnPids = false;  // (this program only) /proc shows its own pid namespace
};

QByteArray readSmallFile(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096).trimmed();
}

// Field 22 of /proc/<pid>/stat: the start time in clock ticks after boot.
QByteArray startTimeOf(const QByteArray& process)
{
    const QByteArray stat = readSmallFile(QByteArray("/proc/" + process + "/stat").constData());
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return QByteArray();
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

bool isAlive(const Holder& holder)
{
    const QByteArray started = startTimeOf(QByteArray::number(holder.pid));
    return !started.isEmpty() && started == holder.started;
}

Holder thisProgram(const struct stat& database)
{
    Holder self;
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        self.host = host;
    self.machine = readSmallFile("/etc/machine-id");
    self.boot = readSmallFile("/proc/sys/kernel/random/boot_id");
    struct stat pidNamespace {};
    if (::stat("/proc/self/ns/pid", &pidNamespace) == 0)
        self.pidNamespace = QByteArray::number(quint64(pidNamespace.st_ino));
    self.device = QByteArray::number(quint64(database.st_dev), 16);
    self.pid = ::getpid();
    // A /proc mounted for another pid namespace numbers processes otherwise:
    // there no process of ours can be told alive or dead.
    char selfLink[32] = {};
    const ssize_t length = ::readlink("/proc/self", selfLink, sizeof selfLink - 1);
    self.seesOwnPids = length > 0 && QByteArray(selfLink, int(length)) == QByteArray::number(self.pid);
    self.started = startTimeOf("self");
    self.since = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    return self;
}

QByteArray record(const Holder& holder)
{
    return "Ardelo: this phone book is open on the computer below.\n"
           "host=" + holder.host + "\nmachine=" + holder.machine + "\nboot=" + holder.boot
        + "\npidns=" + holder.pidNamespace + "\ndevice=" + holder.device + "\npid=" + QByteArray::number(holder.pid)
        + "\nstarted=" + holder.started + "\nsince=" + holder.since + "\n";
}

// Every mark, of this release or an earlier one, ends with its "since" line.
bool isComplete(const QByteArray& text)
{
    return text.endsWith('\n') && (text.startsWith("since=") || text.contains("\nsince="));
}

Holder parse(const QByteArray& text)
{
    Holder holder;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "host")
            holder.host = value;
        else if (key == "machine")
            holder.machine = value;
        else if (key == "boot")
            holder.boot = value;
        else if (key == "pidns")
            holder.pidNamespace = value;
        else if (key == "device")
            holder.device = value;
        else if (key == "pid")
            holder.pid = value.toLongLong();
        else if (key == "started")
            holder.started = value;
        else if (key == "since")
            holder.since = value;
    }
    return holder;
}

// What a mark found tells this program.
enum class Verdict {
    SameMount,  // this computer through this mount: the kernel's locks on the mark tell whether anyone holds it
    Gone,       // certainly this computer's own, and its holder is gone: take it over
    Held,       // another computer's, or one whose holder cannot be told gone
};

Verdict judge(const Holder& holder, const Holder& self)
{
    const bool sameKernel = !holder.boot.isEmpty() && holder.boot == self.boot;
    const bool sameMachine = !holder.machine.isEmpty() && holder.machine == self.machine;
    // One kernel numbers its mounts once: the same boot and device is this
    // mount (for an earlier mark too, which names no machine).
    if (sameKernel && holder.device == self.device && (holder.machine.isEmpty() || sameMachine))
        return Verdict::SameMount;
    if (!sameMachine)
        return Verdict::Held;
    if (!sameKernel)
        return Verdict::Gone;  // this computer before its last restart
    // A process of this boot: gone only when it would be seen from here.
    if (!holder.pidNamespace.isEmpty() && holder.pidNamespace == self.pidNamespace && self.seesOwnPids && !isAlive(holder))
        return Verdict::Gone;
    return Verdict::Held;
}

QByteArray readAll(int fd)
{
    QByteArray text;
    char buffer[1024];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got <= 0 || text.size() > 8192)
            break;
        text.append(buffer, got);
        at += got;
    }
    return text;
}

bool writeRecord(int fd, const Holder& holder)
{
    const QByteArray bytes = record(holder);
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size()
        && ::fsync(fd) == 0;
}

struct flock wholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;  // required by F_OFD_*
    return lock;
}

// Whether another program of this computer holds the mark (on a shared
// drive the kernel's locks are this computer's own).
bool othersHold(int fd)
{
    struct flock probe = wholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

QString systemText(int error)
{
    return UserText::systemError(error);
}

QString sinceText(const Holder& holder)
{
    const QDateTime since = QDateTime::fromString(QString::fromLatin1(holder.since), Qt::ISODate);
    return since.isValid() ? since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : UserText::tr("an unknown time");
}

QString cannotMarkText(const QString& label, int error)
{
    return UserText::tr("Cannot mark \"%1\" in use: %2").arg(label, systemText(error));
}

[[noreturn]] void heldElsewhere(const QString& label, const QString& markerPath, const Holder& holder, const Holder& self)
{
    const QString marker = QFile::decodeName(QFile::encodeName(markerPath).split('/').last());
    if (!holder.boot.isEmpty() && holder.boot == self.boot)
        throw EngineError(UserText::tr("The file \"%1\" is in use on this computer through another mount of its folder "
                                         "or from another container (by process %2, since %3); close Ardelo there first. "
                                         "If Ardelo is no longer running there, delete the file \"%4\" beside the phone "
                                         "book and open it again")
                              .arg(label).arg(holder.pid).arg(sinceText(holder), marker),
                          EngineFault::Busy);
    const QString host = holder.host.isEmpty() ? UserText::tr("unknown") : QString::fromLocal8Bit(holder.host);
    throw EngineError(UserText::tr("The file \"%1\" is in use on another computer (%2, since %3), and two computers "
                                     "must never write one phone book at a time; close Ardelo there first. If Ardelo is "
                                     "no longer running there (that computer was switched off or lost power without "
                                     "closing it), delete the file \"%4\" beside the phone book and open it again")
                          .arg(label, host, sinceText(holder), marker),
                      EngineFault::Busy);
}

bool sameFile(int fd, const QByteArray& path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

// Opens an existing mark without following a link; -1 with errno set
// (ENOENT when it went away meanwhile).
int openExisting(const QByteArray& native, int flags, const QString& label, const QString& markerPath)
{
    const int fd = ::open(native.constData(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            throw EngineError(UserText::tr("Cannot open \"%1\": \"%2\" beside it is a symbolic link; remove it")
                                  .arg(label, markerPath), EngineFault::Unreachable, ELOOP);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw EngineError(UserText::tr("Cannot open \"%1\": \"%2\" beside it is not a regular file; remove it")
                              .arg(label, markerPath), EngineFault::Unreachable);
    }
    return fd;
}

// The mark's text, once whole. A program that cannot put a mark in place
// whole (a file system without links or exclusive renames, or an earlier
// release) writes it after creating it: what is found then is waited for,
// read again by name, since a shared drive's cache may hold the empty file.
QByteArray readWhole(int fd, const QByteArray& native)
{
    constexpr auto kPatience = std::chrono::seconds(5);
    QByteArray text = readAll(fd);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!isComplete(text) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int again = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (again < 0)
            break;
        text = readAll(again);
        ::close(again);
    }
    return text;
}

bool takeShared(int fd)
{
    struct flock shared = wholeFile(F_RDLCK);
    return ::fcntl(fd, F_OFD_SETLK, &shared) == 0;
}

bool lacksLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Puts a new mark in place only where none is, whole from its first
// moment: written under a temporary name, then linked (or renamed without
// replacing) to its name. Returns 0 when it is in place (to be opened by
// its name: a shared drive may number a file's names apart), or -1 with
// errno EEXIST when a mark is there, or why none can be made. Where the
// file system allows neither, the mark is created in place and written at
// once: `inPlace` then receives its descriptor, locked.
int createWhole(const QByteArray& native, const Holder& self, const struct stat& database, const QString& label, int* inPlace)
{
    auto giveOwnership = [&database](int fd) {
        // The owner, group and mode of the phone book, as SQLite gives its
        // own files beside it, so that whoever may write the phone book may
        // also take over the mark. Root gives it the phone book's owner;
        // anyone else its group, where they belong to it.
        (void)::fchmod(fd, database.st_mode & 0666);
        (void)!::fchown(fd, ::geteuid() == 0 ? database.st_uid : uid_t(-1), database.st_gid);
    };
    auto cannotMark = [&label](int error) {
        return EngineError(cannotMarkText(label, error), EngineFault::Other, error);
    };
    QByteArray temporary = native + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    giveOwnership(fd);
    const bool written = writeRecord(fd, self);
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        throw cannotMark(writeError);
    }
    int rc = ::link(temporary.constData(), native.constData());
    int error = errno;
    if (rc != 0 && lacksLinks(error)) {
        rc = ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE);
        error = errno;
    }
    ::unlink(temporary.constData());  // after a rename, nothing is left under it
    if (rc == 0)
        return 0;
    if (!(lacksLinks(error) || error == EINVAL || error == ENOSYS)) {
        errno = error;
        return -1;
    }
    const int created = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, database.st_mode & 0666);
    if (created < 0)
        return -1;
    giveOwnership(created);
    if (!takeShared(created) || !writeRecord(created, self)) {
        error = errno;
        ::unlink(native.constData());
        ::close(created);
        throw cannotMark(error);
    }
    *inPlace = created;
    return 0;
}

bool isThisProgram(const Holder& holder, const Holder& self)
{
    return holder.boot == self.boot && holder.pidNamespace == self.pidNamespace && holder.pid == self.pid
        && holder.started == self.started && holder.device == self.device;
}

// Whether the mark at `native` is certainly this computer's own and its
// holder gone (one of this mount that nobody holds a lock on any more).
bool isStale(const QByteArray& native, const Holder& self)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const Holder holder = parse(readWhole(fd, native));
    const Verdict verdict = judge(holder, self);
    const bool stale = verdict == Verdict::Gone || (verdict == Verdict::SameMount && !othersHold(fd) && !isAlive(holder));
    ::close(fd);
    return stale;
}

} // namespace

InUseMarker::~InUseMarker()
{
    release();
}

int InUseMarker::acquire(const QString& databasePath, const QString& label, const struct stat& database)
{
    release();
    m_refusedMarkIsStale = false;
    const QString markerPath = pathFor(databasePath);
    const QByteArray native = QFile::encodeName(markerPath);
    const Holder self = thisProgram(database);
    // A program of this mount that put its mark in place a moment ago
    // takes its lock the next moment: waited for, never removed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = -1;
        if (createWhole(native, self, database, label, &fd) != 0) {
            const int error = errno;
            if (error != EEXIST) {
                if (error == EACCES || error == EPERM || error == EROFS)
                    return error;
                throw EngineError(cannotMarkText(label, error), EngineFault::Unreachable, error);
            }
        }
        if (fd < 0) {
            fd = openExisting(native, O_RDWR, label, markerPath);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue;  // removed meanwhile: try to make it again
                const int refused = errno;
                // A mark we may not write is not ours to join or take over.
                checkNotHeldElsewhere(databasePath, label, database);
                m_refusedMarkIsStale = isStale(native, self);
                return refused;
            }
            const Holder holder = parse(readWhole(fd, native));
            const Verdict verdict = judge(holder, self);
            if (verdict == Verdict::Held) {
                ::close(fd);
                heldElsewhere(label, markerPath, holder, self);
            }
            if (!isThisProgram(holder, self) && (verdict == Verdict::Gone || !othersHold(fd))) {
                if (verdict == Verdict::SameMount && isAlive(holder)) {
                    // Put in place, not yet locked.
                    ::close(fd);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                // Left by a program of this computer that is gone (one of
                // this mount that ended without closing holds no lock on
                // it): removed, and made again whole.
                if (sameFile(fd, native))
                    ::unlink(native.constData());
                ::close(fd);
                continue;
            }
            if (!takeShared(fd)) {
                const int error = errno;
                ::close(fd);
                if (error == EAGAIN || error == EACCES)
                    continue;  // its last holder is removing it: make it again
                throw EngineError(cannotMarkText(label, error), EngineFault::Busy, error);
            }
        }
        if (!sameFile(fd, native)) {
            // Its last holder removed it between our opening and our lock: a
            // lock on a mark without a name would guard nothing.
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_path = markerPath;
        return 0;
    }
    throw EngineError(UserText::tr("Cannot mark \"%1\" in use: \"%2\" keeps changing").arg(label, markerPath), EngineFault::Busy);
}

void InUseMarker::checkNotHeldElsewhere(const QString& databasePath, const QString& label, const struct stat& database) const
{
    const QString markerPath = pathFor(databasePath);
    const QByteArray native = QFile::encodeName(markerPath);
    const int fd = openExisting(native, O_RDONLY, label, markerPath);
    if (fd < 0)
        return;  // no mark (or none we may read): nobody writes it from elsewhere
    const Holder holder = parse(readWhole(fd, native));
    ::close(fd);
    const Holder self = thisProgram(database);
    if (judge(holder, self) != Verdict::Held)
        return;
    heldElsewhere(label, markerPath, holder, self);
}

void InUseMarker::release() noexcept
{
    if (m_fd < 0)
        return;
    // The last program of this computer to leave takes the lock whole and
    // removes the mark (unless another file took its name meanwhile).
    struct flock exclusive = wholeFile(F_WRLCK);
    const QByteArray native = QFile::encodeName(m_path);
    if (::fcntl(m_fd, F_OFD_SETLK, &exclusive) == 0 && sameFile(m_fd, native))
        ::unlink(native.constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace ardelo
