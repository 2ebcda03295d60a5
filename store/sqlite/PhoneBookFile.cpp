#include "PhoneBookFile.h"

#include "engine/Error.h"
#include "SqliteError.h"
#include "FileSystem.h"
#include "FormatVersion.h"
#include "InterruptedWrite.h"
#include "PhoneBookFormat.h"
#include "ServerLink.h"
#include "Sqlite.h"
#include "engine/UserText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardelo {

namespace {

constexpr int kBusyTimeoutMs = 2500;

// The causes for which a file is opened for reading only; any other
// failure to write is an error.
bool refusesWriting(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

QString systemText(int error)
{
    return UserText::systemError(error);
}

// What tells whether another program changed a file read without locks.
struct FileStamp {
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    off_t logSize = -1;  // -1: no log
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QByteArray& path)
{
    FileStamp stamp;
    struct stat status {};
    if (::stat(path.constData(), &status) == 0) {
        stamp.inode = status.st_ino;
        stamp.size = status.st_size;
        stamp.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        stamp.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    }
    if (::stat((path + "-wal").constData(), &status) == 0)
        stamp.logSize = status.st_size;
    return stamp;
}

QString immutableUri(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
}

// The failures of an opening that another way of opening the file (for
// reading only, a private copy) may avoid.
bool refusedThisWay(const EngineError& error)
{
    const int code = error.engineCode() & 0xff;
    return code == SQLITE_CANTOPEN || code == SQLITE_READONLY || code == SQLITE_PERM;
}

bool logsBeside(const QByteArray& native)
{
    return ::access((native + "-wal").constData(), F_OK) == 0 || ::access((native + "-shm").constData(), F_OK) == 0;
}

// Closes the connection of an opening that fails and removes what SQLite
// made for it, before the error goes on.
class FailedOpening {
public:
    FailedOpening(std::unique_ptr<sqlite::Connection>& connection, const std::function<void()>& tidy)
        : m_connection(connection), m_tidy(tidy), m_exceptions(std::uncaught_exceptions())
    {
    }
    ~FailedOpening()
    {
        if (std::uncaught_exceptions() <= m_exceptions)
            return;
        m_connection.reset();
        m_tidy();
    }
    FailedOpening(const FailedOpening&) = delete;
    FailedOpening& operator=(const FailedOpening&) = delete;

private:
    std::unique_ptr<sqlite::Connection>& m_connection;
    const std::function<void()>& m_tidy;
    int m_exceptions;
};

QString journalMode(sqlite::Connection& connection)
{
    sqlite::Query query = connection.query("PRAGMA journal_mode");
    return query.step() ? query.text(0).toLower() : QString();
}

} // namespace

PhoneBookFile::PhoneBookFile(const QString& path, const QString& label, const QString& tableObject, Access access,
                             Reads reads)
    : m_path(path)
    , m_label(label)
    , m_reads(reads)
{
    const QByteArray native = QFile::encodeName(path);
    m_logsWereBeside = logsBeside(native);
    const std::function<void()> tidy = [this] { removeLogsMadeHere(); };
    const FailedOpening failing(m_connection, tidy);
    struct stat file {};
    if (::stat(native.constData(), &file) != 0) {
        const int error = errno;
        throw SqliteError(UserText::cannotOpen(label, systemText(error)), SQLITE_CANTOPEN, error);
    }
    // SQLite would fail on a directory only at the first read, and block on a FIFO.
    if (S_ISDIR(file.st_mode))
        throw SqliteError(UserText::tr("Cannot open file \"%1\": it is a directory").arg(label), SQLITE_CANTOPEN);
    if (!S_ISREG(file.st_mode))
        throw SqliteError(UserText::notARegularFile(label), SQLITE_CANTOPEN);
    m_shared = files::isOnSharedDrive(native);

    const int cannotWrite = ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    if (access == Access::Write && cannotWrite != 0 && !refusesWriting(cannotWrite))
        throw SqliteError(UserText::tr("Cannot open file \"%1\" for writing: %2").arg(label, systemText(cannotWrite)),
                          SQLITE_CANTOPEN, cannotWrite);
    // SQLite names its log after the path: through two names a file gets
    // two logs, and each would miss what was written through the other.
    if (file.st_nlink > 1)
        m_readOnlyReason = UserText::tr("\"%1\" has %2 names (hard links), and what is written through one would not be "
                                          "seen through the others; keep one name and remove the other links to write it")
                               .arg(label).arg(file.st_nlink);

    int readOnlyCause = cannotWrite;
    if (access == Access::Read) {
        if (m_shared)
            m_marker.checkNotHeldElsewhere(path, label, file);
        journal::settle(path, label);
        if (!openWithoutLeavingLogs(tableObject, cannotWrite) && !openSharedForReading(tableObject))
            openForReading(tableObject, file, readOnlyCause);
    } else if (cannotWrite == 0 && m_readOnlyReason.isEmpty()) {
        if (m_shared) {
            const int cannotMark = m_marker.acquire(path, label, file);
            if (cannotMark != 0) {
                readOnlyCause = cannotMark;
                m_readOnlyReason = m_marker.refusedMarkIsStale()
                    ? UserText::tr("it is on a shared drive and \"%1\" beside it was left by a program of this computer "
                                     "that is gone, but may not be written by you (%2); remove it (its owner, or whoever "
                                     "may write the folder, can) and open the phone book again")
                          .arg(InUseMarker::pathFor(label), systemText(cannotMark))
                    : UserText::tr("it is on a shared drive and \"%1\" cannot be made beside it to keep "
                                     "other computers from writing it meanwhile (%2)")
                          .arg(InUseMarker::pathFor(label), systemText(cannotMark));
            }
        }
        if (readOnlyCause == 0) {
            try {
                // Null only while another program of this computer holds
                // it as it opens it (see connect).
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!(m_connection = connect(path, SQLITE_OPEN_READWRITE, tableObject, true))) {
                    if (std::chrono::steady_clock::now() > deadline)
                        throw SqliteError(UserText::tr("The file \"%1\" is in use by another program; try again (database is locked)")
                                              .arg(label),
                                          SQLITE_BUSY);
                    std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 60)));
                }
            } catch (const EngineError& error) {
                // A log another user made without access for us: named,
                // since the phone book itself may be written.
                if (refusesWriting(error.systemError()))
                    refuseForLog(error.systemError());
                // The folder may refuse the log or the journal although the
                // file itself may be written.
                if (!refusesWriting(error.systemError()) && (error.engineCode() & 0xff) != SQLITE_READONLY)
                    throw;
                readOnlyCause = error.systemError() != 0 ? error.systemError() : EACCES;
                // The file may be written, so its title alone would not tell
                // the user why every change is refused.
                if (m_readOnlyReason.isEmpty())
                    m_readOnlyReason = UserText::tr("the folder \"%1\" may not be written by you (%2), and the phone book "
                                                    "keeps its log \"%3-wal\" beside it; copy the phone book into a "
                                                    "folder of yours, or ask whoever may write that folder to let you")
                                           .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
                                                systemText(readOnlyCause), label);
            }
            // SQLite opens a file it may not write for reading only.
            if (m_connection && m_connection->isReadOnly()) {
                m_connection.reset();
                readOnlyCause = EACCES;
            }
            // A file of a newer format is only read.
            if (m_connection && !m_linkedServer && schema::formatVersion(*m_connection) > schema::kFormatVersion) {
                m_readOnlyReason = schema::newerFormatReason(label, schema::formatVersion(*m_connection));
                m_connection.reset();
                readOnlyCause = EROFS;
            }
            // Whoever the book's access list lets write it may open its
            // log too.
            if (m_connection && !m_shared)
                files::shareLogsLikeBook(path);
            if (!m_connection)
                m_marker.release();
        }
    }
    if (!m_connection) {
        if (m_shared && !m_marker.isHeld() && access == Access::Write)
            m_marker.checkNotHeldElsewhere(path, label, file);
        openForReading(tableObject, file, readOnlyCause);
    }

    // The file held is the one the path names (nothing replaced it while
    // it was being opened): its identity keys the record locks.
    if (::stat(native.constData(), &m_status) != 0 || m_connection->hasMoved())
        throw SqliteError(UserText::tr("Cannot open file \"%1\": another program replaced or removed it while it was being opened")
                              .arg(label), SQLITE_CANTOPEN);
}

void PhoneBookFile::refuseForLog(int cause) const
{
    const QString log = files::logRefusingAccess(m_path);
    if (log.isEmpty())
        return;
    struct stat status {};
    QString owner = UserText::tr("another user");
    if (::stat(QFile::encodeName(log).constData(), &status) == 0)
        if (const passwd* entry = ::getpwuid(status.st_uid))
            owner = QString::fromLocal8Bit(entry->pw_name);
    const QString shown = m_label + log.mid(m_path.size());
    throw SqliteError(UserText::tr("Cannot open file \"%1\": its log \"%2\" was made by %3 without access for you (%4); "
                                     "once every program of %3 on it is closed, the next opening makes the log anew")
                          .arg(m_label, shown, owner, systemText(cause)),
                      SQLITE_CANTOPEN, cause);
}

PhoneBookFile::~PhoneBookFile()
{
    const bool moved = m_connection && hasMoved();
    if (m_connection && !m_readOnly && moved)
        emptyLogLeftUnderOldName();
    // SQLite's read-only connection leaves the log and index it made.
    const bool readOnly = m_connection && m_readOnly && !m_privateCopy;
    m_connection.reset();
    if (readOnly && !moved)
        removeLogsMadeHere();
    m_marker.release();
}

void PhoneBookFile::removeLogsMadeHere() noexcept
{
    const QByteArray native = QFile::encodeName(m_path);
    // Logs another program made stay; on a shared drive the book keeps its
    // rollback journal, and the marker says who has it.
    if (m_logsWereBeside || m_shared || !logsBeside(native))
        return;
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        return;
    // SQLite removes the log and its index as the last connection that may
    // write closes, and leaves them while another program has the book
    // open. This one reads nothing but the schema and writes nothing.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA query_only=ON; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::unique_ptr<sqlite::Connection> PhoneBookFile::connect(const QString& name, int flags, const QString& tableObject, bool writing)
{
    auto connection = std::make_unique<sqlite::Connection>(name, flags | SQLITE_OPEN_NOMUTEX, m_label);
    const bool exclusiveAtFirst = writing && m_shared;
    // On a shared drive the write-ahead log's index must never be made: in
    // exclusive locking mode SQLite keeps it in memory, long enough to
    // leave the log for the rollback journal. First of all: the next
    // pragma already reads the file. Two programs of this computer opening
    // it at once in that mode could each wait for the other for good: a
    // refusal then comes at once (null), for the caller to let go and try
    // again.
    sqlite3_busy_timeout(connection->handle(), exclusiveAtFirst ? 0 : kBusyTimeoutMs);
    try {
        if (exclusiveAtFirst)
            connection->execute("PRAGMA locking_mode=EXCLUSIVE");
        connection->execute("PRAGMA synchronous=FULL");
        // Reads through a memory map: a step to a contact whose page is not in
        // SQLite's own cache then costs no system call, so moving costs the same
        // in a large phone book as in a small one. Writes still go through the
        // journal and are synced as before. 1 GiB of address space covers a
        // phone book of several million. Not on a shared drive, whose pages
        // another computer may change, nor for bulk jobs (Reads::Cached), which
        // visit most pages once: mapped, every page they touched would count as
        // the program's memory.
        connection->execute(m_shared || m_reads == Reads::Cached ? "PRAGMA mmap_size=0" : "PRAGMA mmap_size=1073741824");
        m_linkedServer = serverlink::serverOf(*connection);  // the first read of the file
        if (!m_linkedServer)
            schema::verify(*connection, tableObject);
        if (exclusiveAtFirst) {
            leaveWriteAheadLog(*connection);
            connection->execute("PRAGMA locking_mode=NORMAL");
            connection->execute("SELECT 1 FROM sqlite_schema LIMIT 1");  // the next read gives the exclusive lock up
        }
    } catch (const EngineError& error) {
        if (!exclusiveAtFirst || (error.engineCode() & 0xff) != SQLITE_BUSY)
            throw;
        return nullptr;
    }
    sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);
    return connection;
}

void PhoneBookFile::leaveWriteAheadLog(sqlite::Connection& connection)
{
    if (journalMode(connection) != QLatin1String("wal"))
        return;
    sqlite::Query change = connection.query("PRAGMA journal_mode=DELETE");
    if (!change.step() || change.text(0).compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw SqliteError(UserText::tr("Cannot open file \"%1\" on a shared drive: it cannot leave its write-ahead log")
                              .arg(m_label), SQLITE_CANTOPEN);
}

void PhoneBookFile::restoreOwnJournalMode()
{
    if (m_readOnly || m_shared || journalMode(*m_connection) == QLatin1String("wal"))
        return;
    // Another program took the log away; a contact is durable with either,
    // but the log is what lets readers and the writer work at once. Busy
    // (another program is in the middle of something): next time.
    try {
        m_connection->execute("PRAGMA journal_mode=WAL");
    } catch (const EngineError& error) {
        if (error.fault() != EngineFault::Busy)
            throw;
    }
}

void PhoneBookFile::upgradeFormat()
{
    if (m_readOnly || m_linkedServer)
        return;
    try {
        schema::upgradeFormat(*m_connection);
    } catch (const EngineError& error) {
        // Another program is writing it: today's steps change nothing a
        // reader or writer of the older format relies on, so the next
        // opening takes them.
        if (error.fault() != EngineFault::Busy)
            throw;
    }
}

bool PhoneBookFile::openWithoutLeavingLogs(const QString& tableObject, int cannotWrite)
{
    // Where the log and its index are there, another program has the book
    // open (or left them): read through them and leave them as they are.
    if (m_shared || cannotWrite != 0 || !m_readOnlyReason.isEmpty() || journal::isBeside(m_path))
        return false;
    const QByteArray native = QFile::encodeName(m_path);
    for (const char* log : {"-wal", "-shm"}) {
        if (::access((native + log).constData(), F_OK) == 0)
            return false;
    }
    m_readOnly = true;
    try {
        // SQLite makes the log and its index for any reader, and only a
        // connection that may write removes them, when it is the last one
        // to close (should another program open the book meanwhile, they
        // stay for it). That connection refuses every write.
        auto connection = connect(m_path, SQLITE_OPEN_READWRITE, tableObject, false);
        connection->execute("PRAGMA query_only=ON");
        if (connection->isReadOnly())
            return false;
        m_connection = std::move(connection);
        // A colleague the book's access list lets in may open them meanwhile.
        files::shareLogsLikeBook(m_path);
        return true;
    } catch (const EngineError& error) {
        if (!refusedThisWay(error))
            throw;
    }
    return false;
}

bool PhoneBookFile::openSharedForReading(const QString& tableObject)
{
    m_readOnly = true;
    try {
        m_connection = connect(m_path, SQLITE_OPEN_READONLY, tableObject, false);
        return true;
    } catch (const EngineError& error) {
        if (!refusedThisWay(error))
            throw;
    }
    return false;
}

void PhoneBookFile::openForReading(const QString& tableObject, const struct stat& file, int cause)
{
    (void)file;
    m_readOnly = true;
    const QByteArray native = QFile::encodeName(m_path);
    // Half a transaction of an interrupted writer is undone first, or
    // refused where it cannot be; the journal of one still running keeps
    // the file from being read without SQLite's locks.
    journal::settle(m_path, m_label);
    if (journal::isBeside(m_path)) {
        m_connection = connect(m_path, SQLITE_OPEN_READONLY, tableObject, false);
        return;
    }
    struct stat log {};
    const bool hasLog = ::stat((native + "-wal").constData(), &log) == 0 && log.st_size > 0;
    const bool hasIndex = ::access((native + "-shm").constData(), F_OK) == 0;
    // An empty log with its index beside it: a writer has the file open
    // (its log emptied into the file). Read through them, as they are
    // there already, so that its new contacts show as it writes them; an
    // immutable read would only find the file changed under it.
    if (!hasLog && hasIndex && ::access((native + "-wal").constData(), F_OK) == 0) {
        try {
            m_connection = connect(m_path, SQLITE_OPEN_READONLY, tableObject, false);
            return;
        } catch (const EngineError& error) {
            if (!refusedThisWay(error))
                throw;
        }
    }
    if (!hasLog) {
        // Nothing in a log: the file alone holds every contact. Read as
        // immutable: a plain read would leave a -wal and a -shm behind,
        // owned by whoever read and with the file's mode, and those keep
        // the file's owner from writing it later. Should another program
        // change the file while it is read, a read that finds it damaged
        // says so instead.
        m_connection = connect(immutableUri(m_path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, tableObject, false);
        const FileStamp stamp = stampOf(native);
        m_connection->watchForChanges([native, stamp] { return !(stampOf(native) == stamp); });
        return;
    }
    // With its index (-shm) beside it SQLite reads the log on read-only
    // media too.
    if (::access((native + "-shm").constData(), F_OK) == 0) {
        m_connection = connect(m_path, SQLITE_OPEN_READONLY, tableObject, false);
        return;
    }
    readPrivateCopy(tableObject, cause);
}

namespace {

// A new folder only we can reach: in the temporary folder, or where the
// system keeps temporary files when that one is not ours to write (a TMPDIR
// inherited from another user, as a job runner's private folder). The first
// failure is the one reported.
std::unique_ptr<QTemporaryDir> privateFolder()
{
    QStringList bases{QDir::tempPath()};
    for (const QString& base : {QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), qEnvironmentVariable("XDG_RUNTIME_DIR")})
        if (!base.isEmpty() && !bases.contains(base))
            bases << base;
    std::unique_ptr<QTemporaryDir> first;
    for (const QString& base : bases) {
        auto folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/ardelo-XXXXXX"));
        if (folder->isValid())
            return folder;
        if (!first)
            first = std::move(folder);
    }
    return first;
}

} // namespace

void PhoneBookFile::readPrivateCopy(const QString& tableObject, int cause)
{
    // A log without its index, which cannot be made here: SQLite cannot
    // read that log in place. No program writes the file meanwhile (each
    // keeps the index beside it), so a private copy of the file and its log
    // in a folder of our own, where SQLite can make the index, shows every
    // contact.
    auto refuse = [&](const QString& why) {
        throw SqliteError(UserText::tr("Cannot open file \"%1\" for reading: its latest contacts are in its log \"%1-wal\", "
                                         "which cannot be read without \"%1-shm\", and that cannot be made here (%2); "
                                         "nor could a private copy be read (%3)")
                              .arg(m_label, systemText(cause != 0 ? cause : EACCES), why),
                          SQLITE_CANTOPEN, cause);
    };
    m_privateCopy = privateFolder();
    if (!m_privateCopy->isValid())
        refuse(m_privateCopy->errorString());
    const QString copy = m_privateCopy->filePath(QStringLiteral("banco.db"));
    {
        // The file through SQLite itself (never another descriptor on it),
        // page for page; the log as it is.
        sqlite::Connection source(immutableUri(m_path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, m_label);
        sqlite::Connection target(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, m_label);
        sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
        if (backup == nullptr)
            refuse(QString::fromUtf8(sqlite3_errmsg(target.handle())));
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            refuse(QString::fromUtf8(sqlite3_errstr(rc)));
    }
    QFile log(m_path + QStringLiteral("-wal"));
    if (!log.copy(copy + QStringLiteral("-wal")))
        refuse(log.errorString());
    m_connection = connect(copy, SQLITE_OPEN_READWRITE, tableObject, false);
}

bool PhoneBookFile::hasMoved() const
{
    return m_connection->hasMoved();
}

void PhoneBookFile::requireInPlace()
{
    if (!hasMoved())
        return;
    emptyLogLeftUnderOldName();
    throw SqliteError(UserText::tr("Cannot write to \"%1\": another program replaced or removed the file since it was "
                                     "opened, and nothing more is written to the old one; open the phone book again")
                          .arg(m_label),
                      SQLITE_READONLY_DBMOVED);
}

void PhoneBookFile::emptyLogLeftUnderOldName() noexcept
{
    if (m_logEmptied)
        return;
    m_logEmptied = true;
    // The log is named after the path, which now names another file (or
    // none): copy its pages into the file they belong to, the one still
    // held, and empty it, so that nothing of it is ever read as part of the
    // file now under that name. (SQLite itself neither checkpoints nor
    // removes the log of a moved file when it closes.)
    sqlite3_wal_checkpoint_v2(m_connection->handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

} // namespace ardelo
