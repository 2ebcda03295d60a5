#include "RecordLocks.h"

#include "Error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardelo {

namespace {

struct flock byteOf(qint64 id, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(id);
    lock.l_len = 1;
    lock.l_pid = 0;  // required by F_OFD_*
    return lock;
}

} // namespace

RecordLocks::~RecordLocks()
{
    close();
}

bool RecordLocks::open(const QString& path)
{
    close();
    // O_CLOEXEC: a child started by us must not keep our locks alive.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return m_fd >= 0;
}

void RecordLocks::close() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RecordLocks::tryLock(qint64 id)
{
    struct flock lock = byteOf(id, F_WRLCK);
    if (::fcntl(m_fd, F_OFD_SETLK, &lock) == 0)
        return true;
    const int error = errno;
    if (error == EAGAIN || error == EACCES)
        return false;
    throw EngineError(QStringLiteral("Cannot lock the record: %1").arg(QString::fromLocal8Bit(std::strerror(error))), error);
}

void RecordLocks::unlock(qint64 id) noexcept
{
    if (m_fd < 0)
        return;
    struct flock lock = byteOf(id, F_UNLCK);
    ::fcntl(m_fd, F_OFD_SETLK, &lock);
}

} // namespace ardelo
