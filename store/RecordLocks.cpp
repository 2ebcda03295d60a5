#include "RecordLocks.h"

#include "Error.h"
#include "UserText.h"

#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ardelo {

namespace {

constexpr const char* kLockFolder = "/dev/shm";

[[noreturn]] void lockFailed(int error)
{
    throw EngineError(UserText::tr("Cannot lock the record: %1").arg(QString::fromLocal8Bit(std::strerror(error))), EngineFault::Other, error);
}

// The phone book's identity folded to 31 bits (an offset stays below
// 2^63). Two books that fold alike only make a contact of one look locked
// while the one with its ID is edited in the other; a lock is never missed.
quint64 fileKey(dev_t device, ino_t inode)
{
    quint64 key = quint64(device) * 0x9E3779B97F4A7C15ULL ^ quint64(inode);
    key ^= key >> 29;
    key *= 0xBF58476D1CE4E5B9ULL;
    key ^= key >> 32;
    return key & 0x7FFFFFFFULL;
}

} // namespace

RecordLocks::~RecordLocks()
{
    close();
}

QString RecordLocks::open(const struct stat& database)
{
    close();
    m_fileKey = fileKey(database.st_dev, database.st_ino);
    m_namePrefix = "ardelo-record-lock/" + QByteArray::number(quint64(database.st_dev), 16) + '/'
        + QByteArray::number(quint64(database.st_ino), 16) + '/';
    if (::access(kLockFolder, F_OK) != 0) {
        m_open = true;  // no /dev/shm: socket names
        return QString();
    }
    const QByteArray path = QByteArray(kLockFolder) + "/ardelo-record-locks-" + QByteArray::number(quint64(database.st_uid));
    // Never a link or anything but a regular file. An existing file is
    // opened without O_CREAT, which a folder like /dev/shm refuses for
    // another user's file where fs.protected_regular is set.
    int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            (void)::fchmod(fd, 0666);  // whatever the umask: whoever may write a book of this owner locks here
        else if (errno == EEXIST)
            fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    const QString file = QFile::decodeName(path);
    if (fd < 0)
        return UserText::tr("its record locks cannot be kept in \"%1\" (%2)").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return UserText::tr("its record locks cannot be kept in \"%1\" (it is not a regular file)").arg(file);
    }
    m_fd = fd;
    m_open = true;
    return QString();
}

void RecordLocks::close() noexcept
{
    for (const auto& [id, socket] : m_held)
        if (socket >= 0)
            ::close(socket);
    m_held.clear();
    if (m_fd >= 0)
        ::close(m_fd);  // drops every byte lock of this descriptor
    m_fd = -1;
    m_open = false;
}

bool RecordLocks::tryLock(qint64 id)
{
    if (m_held.count(id) != 0)
        return true;
    if (m_fd < 0)
        return tryLockByName(id);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t((m_fileKey << 32) | (quint64(id) & 0xFFFFFFFFULL));
    lock.l_len = 1;
    lock.l_pid = 0;  // required by F_OFD_*
    if (::fcntl(m_fd, F_OFD_SETLK, &lock) == 0) {
        m_held.emplace(id, -1);
        return true;
    }
    const int error = errno;
    if (error == EAGAIN || error == EACCES)
        return false;
    lockFailed(error);
}

bool RecordLocks::tryLockByName(qint64 id)
{
    const QByteArray name = m_namePrefix + QByteArray::number(id);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract namespace: no file, and
    // gone with the last socket bound to it.
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    // SOCK_CLOEXEC: a program started by us must not keep our locks alive.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        lockFailed(errno);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        m_held.emplace(id, socket);
        return true;
    }
    const int error = errno;
    ::close(socket);
    if (error == EADDRINUSE)
        return false;
    lockFailed(error);
}

void RecordLocks::unlock(qint64 id) noexcept
{
    const auto held = m_held.find(id);
    if (held == m_held.end())
        return;
    if (held->second >= 0) {
        ::close(held->second);
    } else {
        struct flock lock {};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = off_t((m_fileKey << 32) | (quint64(id) & 0xFFFFFFFFULL));
        lock.l_len = 1;
        lock.l_pid = 0;
        ::fcntl(m_fd, F_OFD_SETLK, &lock);
    }
    m_held.erase(held);
}

} // namespace ardelo
