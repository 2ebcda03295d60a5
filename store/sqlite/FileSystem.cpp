#include "FileSystem.h"

#include "engine/Error.h"
#include "engine/UserText.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
    return ::statfs(nativePath.constData(), &fileSystem) == 0
        && isSharedFileSystem(static_cast<unsigned long>(fileSystem.f_type));
}

int createNewFile(const QString& path, mode_t mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        throw EngineError(UserText::cannotCreate(path, UserText::systemError(error)),
                          EngineFault::Unreachable, error);
    }
    return fd;
}

FileInTheMaking::FileInTheMaking(const QString& path)
    : m_path(path)
{
    const QFileInfo target(path);
    QByteArray pattern = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw EngineError(UserText::cannotCreate(path, UserText::systemError(error)),
                          EngineFault::Unreachable, error);
    }
    ::close(fd);
    m_temporary = QFile::decodeName(pattern);
}

FileInTheMaking::~FileInTheMaking()
{
    if (!m_placed)
        removeWithJournals(m_temporary);
}

void FileInTheMaking::putInPlace()
{
    for (const char* log : {"-wal", "-journal"}) {
        struct stat status {};
        if (::stat(QFile::encodeName(m_temporary + QLatin1String(log)).constData(), &status) == 0 && status.st_size > 0)
            throw EngineError(UserText::tr("Cannot create \"%1\": its log was not emptied into it").arg(m_path), EngineFault::Other);
    }
    syncToDisk(m_temporary);
    const QByteArray from = QFile::encodeName(m_temporary);
    const QByteArray to = QFile::encodeName(m_path);
    // Never over a file that appeared meanwhile: a rename that refuses to
    // replace, or where the file system has none, a link (which fails when
    // the name is taken) and the temporary name's removal.
    int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    int error = rc == 0 ? 0 : errno;
    if (rc != 0 && (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)) {
        rc = ::link(from.constData(), to.constData());
        error = rc == 0 ? 0 : errno;
        if (rc == 0) {
            ::unlink(from.constData());
        } else if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
            // Neither (a FUSE file system of few features): a plain rename
            // where the name is free a moment before.
            struct stat existing {};
            if (::lstat(to.constData(), &existing) == 0) {
                error = EEXIST;
            } else {
                rc = ::rename(from.constData(), to.constData());
                error = rc == 0 ? 0 : errno;
            }
        }
    }
    if (rc != 0) {
        if (error == EEXIST)
            throw EngineError(UserText::alreadyExists(m_path), EngineFault::Refused, EEXIST);
        throw EngineError(UserText::cannotCreate(m_path, UserText::systemError(error)),
                          EngineFault::Unreachable, error);
    }
    m_placed = true;
    removeWithJournals(m_temporary);  // (the name itself is gone) an index SQLite left beside it
    const int folder = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);  // the new name on disk
        ::close(folder);
    }
}

void shareLogsLikeBook(const QString& path)
{
    const QByteArray book = QFile::encodeName(path);
    struct stat bookStatus {};
    if (::stat(book.constData(), &bookStatus) != 0)
        return;
    constexpr const char* kAccessList = "system.posix_acl_access";
    QByteArray list(4096, '\0');
    const ssize_t listSize = ::getxattr(book.constData(), kAccessList, list.data(), size_t(list.size()));
    // By name, never through a descriptor of our own: SQLite holds POSIX
    // locks on the index, and closing any descriptor of it would drop
    // them. Never through a link (lchown, lsetxattr); SQLite has given
    // them the book's mode already.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray log = book + suffix;
        struct stat status {};
        if (::lstat(log.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        if (status.st_gid != bookStatus.st_gid)
            (void)!::lchown(log.constData(), uid_t(-1), bookStatus.st_gid);
        if (listSize > 0)
            (void)::lsetxattr(log.constData(), kAccessList, list.constData(), size_t(listSize), 0);
    }
}

QString logRefusingAccess(const QString& path)
{
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray log = QFile::encodeName(path + QLatin1String(suffix));
        if (::access(log.constData(), F_OK) == 0 && ::faccessat(AT_FDCWD, log.constData(), R_OK | W_OK, AT_EACCESS) != 0)
            return path + QLatin1String(suffix);
    }
    return QString();
}

void removeWithJournals(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink(QFile::encodeName(path + QLatin1String(suffix)).constData());
}

void syncToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace ardelo::files
