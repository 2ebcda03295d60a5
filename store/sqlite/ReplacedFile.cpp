#include "ReplacedFile.h"

#include "engine/Error.h"
#include "engine/UserText.h"
#include "FileSystem.h"
#include "InUseMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardelo::files {

namespace {

QString systemText(int error)
{
    return UserText::systemError(error);
}

[[noreturn]] void refuse(const QString& message, int error = 0)
{
    throw EngineError(message, EngineFault::Refused, error);
}

// Whether any program holds a lock on any byte of `path` (a missing file
// holds none). Asked through an open file description of our own, which
// sees the POSIX locks of every process (SQLite's) and the open-file-
// description locks of every holder (Ardelo's record locks). The caller
// makes sure that this process has no SQLite connection to the file:
// closing the descriptor would drop that connection's locks.
bool isLocked(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;  // to the end of any file
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

} // namespace

ReplacedFile::ReplacedFile(const QString& path, const QString& source)
    : m_path(path)
{
    const QFileInfo named(path);
    m_target = named.isSymLink() ? named.canonicalFilePath() : named.absoluteFilePath();
    struct stat target {};
    if (m_target.isEmpty() || ::stat(QFile::encodeName(m_target).constData(), &target) != 0 || !S_ISREG(target.st_mode))
        refuse(UserText::tr("Cannot replace \"%1\": it is not a regular file").arg(path));
    struct stat copied {};
    if (!source.isEmpty() && ::stat(QFile::encodeName(QDir::current().absoluteFilePath(source)).constData(), &copied) == 0
        && copied.st_dev == target.st_dev && copied.st_ino == target.st_ino)
        refuse(UserText::tr("Cannot replace \"%1\": it is the phone book being copied").arg(path));
    refuseWhileInUse();

    const QFileInfo file(m_target);
    QByteArray pattern = QFile::encodeName(file.absolutePath() + QStringLiteral("/.") + file.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw EngineError(UserText::cannotReplace(path, systemText(error)), EngineFault::Other, error);
    }
    // The name is ours; the copy is made there as a new file.
    ::close(fd);
    ::unlink(pattern.constData());
    m_staging = QFile::decodeName(pattern);
}

ReplacedFile::~ReplacedFile()
{
    if (!m_replaced)
        removeWithJournals(m_staging);
}

void ReplacedFile::refuseWhileInUse() const
{
    const QByteArray target = QFile::encodeName(m_target);
    struct stat mark {};
    const bool marked = ::lstat(QFile::encodeName(InUseMarker::pathFor(m_target)).constData(), &mark) == 0;
    if (marked || isLocked(target) || isLocked(target + "-shm"))
        refuse(UserText::tr("Cannot replace \"%1\": another program has it open; close it there and try again").arg(m_path),
               EBUSY);
}

void ReplacedFile::replace()
{
    refuseWhileInUse();
    const QByteArray target = QFile::encodeName(m_target);
    for (const char* log : {"-wal", "-journal", "-shm"})
        ::unlink((target + log).constData());
    if (::rename(QFile::encodeName(m_staging).constData(), target.constData()) != 0) {
        const int error = errno;
        throw EngineError(UserText::cannotReplace(m_path, systemText(error)), EngineFault::Other, error);
    }
    m_replaced = true;
    const int folder = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);  // the new file under the name, on disk
        ::close(folder);
    }
}

} // namespace ardelo::files
