#include "InUseMarker.h"

#include "Error.h"
#include "UserText.h"

#include <QDateTime>
#include <QFile>
#include <QList>

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ardelo {

namespace {

// Who holds a mark.
struct Holder {
    QByteArray host;
    QByteArray boot;     // the kernel's id of the computer's current boot
    QByteArray device;   // the mount, as this computer numbers it
    qint64 pid = 0;
    QByteArray started;  // the process's start time, so that a reused pid does not count
    QByteArray since;    // ISO 8601, UTC

    bool sameComputer(const Holder& other) const { return host == other.host && boot == other.boot; }
};

QByteArray readSmallFile(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(4096).trimmed();
}

// Field 22 of /proc/<pid>/stat: the start time in clock ticks after boot.
QByteArray startTimeOf(qint64 pid)
{
    const QByteArray stat = readSmallFile(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData());
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return QByteArray();
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

bool isAlive(const Holder& holder)
{
    const QByteArray started = startTimeOf(holder.pid);
    return !started.isEmpty() && started == holder.started;
}

Holder thisProgram(const struct stat& database)
{
    Holder self;
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        self.host = host;
    self.boot = readSmallFile("/proc/sys/kernel/random/boot_id");
    self.device = QByteArray::number(quint64(database.st_dev), 16);
    self.pid = ::getpid();
    self.started = startTimeOf(self.pid);
    self.since = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    return self;
}

QByteArray record(const Holder& holder)
{
    return "Ardelo: this phone book is open on the computer below.\n"
           "host=" + holder.host + "\nboot=" + holder.boot + "\ndevice=" + holder.device
        + "\npid=" + QByteArray::number(holder.pid) + "\nstarted=" + holder.started
        + "\nsince=" + holder.since + "\n";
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
        else if (key == "boot")
            holder.boot = value;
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
    return QString::fromLocal8Bit(std::strerror(error));
}

QString sinceText(const Holder& holder)
{
    const QDateTime since = QDateTime::fromString(QString::fromLatin1(holder.since), Qt::ISODate);
    return since.isValid() ? since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : UserText::tr("an unknown time");
}

QString cannotMark(const QString& label, int error)
{
    return UserText::tr("Cannot mark \"%1\" in use: %2").arg(label, systemText(error));
}

[[noreturn]] void heldElsewhere(const QString& label, const QString& markerPath, const Holder& holder, const Holder& self)
{
    const QString marker = QFile::decodeName(QFile::encodeName(markerPath).split('/').last());
    if (!holder.host.isEmpty() && holder.sameComputer(self))
        throw EngineError(UserText::tr("The file \"%1\" is in use on this computer through another mount of its folder "
                                         "(by process %2, since %3); close Ardelo there first")
                              .arg(label).arg(holder.pid).arg(sinceText(holder)),
                          SQLITE_BUSY);
    const QString host = holder.host.isEmpty() ? UserText::tr("unknown") : QString::fromLocal8Bit(holder.host);
    throw EngineError(UserText::tr("The file \"%1\" is in use on another computer (%2, since %3), and two computers "
                                     "must never write one phone book at a time; close Ardelo there first. If Ardelo is "
                                     "no longer running there (that computer was switched off or lost power without "
                                     "closing it), delete the file \"%4\" beside the phone book and open it again")
                          .arg(label, host, sinceText(holder), marker),
                      SQLITE_BUSY);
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
                                  .arg(label, markerPath), SQLITE_CANTOPEN, ELOOP);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw EngineError(UserText::tr("Cannot open \"%1\": \"%2\" beside it is not a regular file; remove it")
                              .arg(label, markerPath), SQLITE_CANTOPEN);
    }
    return fd;
}

} // namespace

InUseMarker::~InUseMarker()
{
    release();
}

int InUseMarker::acquire(const QString& databasePath, const QString& label, const struct stat& database)
{
    release();
    const QString markerPath = pathFor(databasePath);
    const QByteArray native = QFile::encodeName(markerPath);
    const Holder self = thisProgram(database);
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, database.st_mode & 0666);
        if (fd >= 0) {
            // The owner, group and mode of the phone book, as SQLite gives
            // its own files beside it, so that whoever may write the phone
            // book may also take over the mark.
            (void)::fchmod(fd, database.st_mode & 0666);
            // Root gives it the phone book's owner; anyone else its group,
            // where they belong to it.
            (void)!::fchown(fd, ::geteuid() == 0 ? database.st_uid : uid_t(-1), database.st_gid);
            if (!writeRecord(fd, self)) {
                const int error = errno;
                ::close(fd);
                ::unlink(native.constData());
                throw EngineError(cannotMark(label, error), SQLITE_IOERR, error);
            }
        } else {
            const int error = errno;
            if (error != EEXIST) {
                if (error == EACCES || error == EPERM || error == EROFS)
                    return error;
                throw EngineError(cannotMark(label, error), SQLITE_CANTOPEN, error);
            }
            fd = openExisting(native, O_RDWR, label, markerPath);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue;  // removed meanwhile: try to make it again
                const int refused = errno;
                // A mark we may not write is not ours to join or take over.
                checkNotHeldElsewhere(databasePath, label, database);
                return refused;
            }
            const Holder holder = parse(readAll(fd));
            const bool sameMount = holder.sameComputer(self) && holder.device == self.device;
            if (sameMount) {
                // Another program of this computer holds it (join), or one
                // that ended without closing left it (take it over).
                if (!othersHold(fd) && !writeRecord(fd, self)) {
                    const int error = errno;
                    ::close(fd);
                    throw EngineError(cannotMark(label, error), SQLITE_IOERR, error);
                }
            } else if (!holder.host.isEmpty() && holder.host == self.host && (holder.boot != self.boot || !isAlive(holder))) {
                // Left by this computer before it restarted, or by a process
                // of it that is gone.
                if (sameFile(fd, native))
                    ::unlink(native.constData());
                ::close(fd);
                continue;
            } else {
                ::close(fd);
                heldElsewhere(label, markerPath, holder, self);
            }
        }
        struct flock shared = wholeFile(F_RDLCK);
        if (::fcntl(fd, F_OFD_SETLK, &shared) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EAGAIN || error == EACCES)
                continue;  // its last holder is removing it: make it again
            throw EngineError(cannotMark(label, error), SQLITE_BUSY, error);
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
    throw EngineError(UserText::tr("Cannot mark \"%1\" in use: \"%2\" keeps changing").arg(label, markerPath), SQLITE_BUSY);
}

void InUseMarker::checkNotHeldElsewhere(const QString& databasePath, const QString& label, const struct stat& database) const
{
    const QString markerPath = pathFor(databasePath);
    const QByteArray native = QFile::encodeName(markerPath);
    const int fd = openExisting(native, O_RDONLY, label, markerPath);
    if (fd < 0)
        return;  // no mark (or none we may read): nobody writes it from elsewhere
    const Holder holder = parse(readAll(fd));
    ::close(fd);
    const Holder self = thisProgram(database);
    if (holder.sameComputer(self) && (holder.device == self.device || !isAlive(holder)))
        return;
    if (!holder.host.isEmpty() && holder.host == self.host && holder.boot != self.boot)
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
