#include "InterruptedWrite.h"

#include "engine/Error.h"
#include "FileSystem.h"
#include "InUseMarker.h"
#include "Sqlite.h"
#include "engine/UserText.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardelo::journal {

namespace {

constexpr int kBusyTimeoutMs = 2500;

// The first read of a connection that may write rolls a hot journal back.
// False where this connection cannot write the file.
bool rollBackThrough(const QString& path, const QString& label)
{
    try {
        sqlite::Connection connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, label);
        if (connection.isReadOnly())
            return false;
        sqlite3_busy_timeout(connection.handle(), kBusyTimeoutMs);
        connection.execute("SELECT count(*) FROM sqlite_schema");
        return true;
    } catch (const EngineError& error) {
        const int code = error.engineCode() & 0xff;
        if (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM)
            return false;
        throw;
    }
}

} // namespace

bool isBeside(const QString& path)
{
    struct stat journal {};
    return ::stat(QFile::encodeName(path + QStringLiteral("-journal")).constData(), &journal) == 0 && journal.st_size > 0;
}

void settle(const QString& path, const QString& label)
{
    if (!isBeside(path))
        return;
    const QByteArray native = QFile::encodeName(path);
    struct stat file {};
    if (::stat(native.constData(), &file) != 0)
        return;  // the opening that follows says why
    // Rolling back removes the journal: the folder must be writable too.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    bool mayWrite = ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) == 0
        && ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
    // On a shared drive another computer's live transaction looks hot here
    // (its locks are its own): roll back only while holding the mark,
    // which fails when another computer holds the phone book.
    InUseMarker marker;
    if (mayWrite && files::isOnSharedDrive(native))
        mayWrite = marker.acquire(path, label, file) == 0;
    if (mayWrite && rollBackThrough(path, label))
        return;
    // A connection that only reads tells whether the journal is hot.
    try {
        sqlite::Connection probe(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, label);
        sqlite3_busy_timeout(probe.handle(), kBusyTimeoutMs);
        probe.execute("SELECT count(*) FROM sqlite_schema");
    } catch (const EngineError& error) {
        if (error.engineCode() != SQLITE_READONLY_ROLLBACK)
            return;  // the opening that follows meets it and says so
        throw EngineError(UserText::tr("Cannot read \"%1\": another program was interrupted while writing it, and the file holds "
                                       "half of that write; open it once where it can be written (by someone who may "
                                       "write it), so that the half write is undone")
                              .arg(label),
                          EngineFault::Refused);
    }
}

} // namespace ardelo::journal
