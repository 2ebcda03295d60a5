/*
 * Thin helpers over Linux file calls for phone book files: they tell whether a path lies on a
 * drive other computers may share, create a file exclusively, delete one with its journals and
 * flush one to disk. They keep no state between calls. Only creation reports a failure, by
 * exception; the others pass over errors silently.
 */
#include "FileSystem.h"

#include "Error.h"
#include "UserText.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace ardelo::files {

namespace {

// The file systems' magic numbers (<linux/magic.h> and their own sources).
bool isSharedFileSystem(unsigned long magic)
{
    switch (magic) {
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2/3
    case 0x517B:      // smbfs
    case 0x65735546:  // FUSE
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9p
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x0BD00BD0:  // Lustre
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
        return true;
    default:
        return false;
    }
}

} // namespace

bool isOnSharedDrive(const QByteArray& nativePath)
{
    struct statfs fileSystem {};
    // A path statfs cannot examine, such as one that does not exist yet, counts as not shared.
    return ::statfs(nativePath.constData(), &fileSystem) == 0
        && isSharedFileSystem(static_cast<unsigned long>(fileSystem.f_type));
}

int createNewFile(const QString& path, mode_t mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        // Saved first, because building the message may overwrite errno.
        const int error = errno;
        throw EngineError(UserText::tr("Cannot create \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(error))),
                          SQLITE_CANTOPEN, error);
    }
    return fd;
}

void removeWithJournals(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink(QFile::encodeName(path + QLatin1String(suffix)).constData());
}

void syncToDisk(const QString& path)
{
    // fsync flushes the file, not just this descriptor's writes, so a read-only descriptor is
    // enough.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace ardelo::files
