#include "RecordLocks.h"

#include "engine/Error.h"
#include "engine/UserText.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ardelo {

namespace {

[[noreturn]] void lockFailed(int error)
{
    throw EngineError(UserText::tr("Cannot lock the record: %1").arg(UserText::systemError(error)),
                      EngineFault::Other, error);
}

// The start of the unix VFS's file object, unchanged since SQLite 3.7: the
// descriptor follows the methods, the VFS and the inode's lock record. What
// it yields is checked against the file before it is used.
struct UnixFileStart {
    const sqlite3_io_methods* methods;
    sqlite3_vfs* vfs;
    void* inode;
    int fd;
};

// SQLite's descriptor of the main file of `connection`, when it is the
// phone book `database` opened for writing; -1 otherwise.
int writingDescriptor(sqlite3* connection, const struct stat& database)
{
    sqlite3_vfs* vfs = nullptr;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || vfs == nullptr
        || std::strncmp(vfs->zName, "unix", 4) != 0
        || sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr)
        return -1;
    const int fd = reinterpret_cast<const UnixFileStart*>(file)->fd;
    struct stat open {};
    if (fd < 0 || ::fstat(fd, &open) != 0 || open.st_dev != database.st_dev || open.st_ino != database.st_ino)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDWR ? fd : -1;
}

off_t byteOf(qint64 id)
{
    return off_t(RecordLocks::kFirstByte + (quint64(id) & (quint64(RecordLocks::kFirstByte) - 1)));
}

} // namespace

RecordLocks::~RecordLocks()
{
    close();
}

QString RecordLocks::open(sqlite3* connection, const struct stat& database)
{
    close();
    m_fd = writingDescriptor(connection, database);
    if (m_fd < 0)
        return UserText::tr("its record locks cannot be kept (SQLite's descriptor of the file is not known here)");
    return QString();
}

void RecordLocks::close() noexcept
{
    for (const qint64 id : m_held)
        setLock(id, F_UNLCK);
    m_held.clear();
    m_fd = -1;
}

bool RecordLocks::setLock(qint64 id, short type) const
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byteOf(id);
    lock.l_len = 1;
    lock.l_pid = 0;  // required by F_OFD_*
    return ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
}

bool RecordLocks::tryLock(qint64 id)
{
    if (m_held.count(id) != 0)
        return true;
    if (m_fd < 0)
        lockFailed(EBADF);
    if (setLock(id, F_WRLCK)) {
        m_held.insert(id);
        return true;
    }
    const int error = errno;
    if (error == EAGAIN || error == EACCES)
        return false;
    lockFailed(error);
}

void RecordLocks::unlock(qint64 id) noexcept
{
    if (m_held.erase(id) != 0)
        setLock(id, F_UNLCK);
}

} // namespace ardelo
