#pragma once

#include "InUseMarker.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace ardelo {

namespace sqlite {
class Connection;
}

// The phone book file as the table holds it: opened through SQLite in the
// way its file system and its permissions allow, and what is known about it.
//
// - On a local file system a file that may be written is opened for
//   writing, with the write-ahead log.
// - On a shared drive (network or FUSE file systems) the write-ahead log
//   cannot be shared between computers: the file uses the rollback journal,
//   and only one computer at a time may write it (InUseMarker).
// - A file that really cannot be written (permissions, a read-only file
//   system), or has several names (hard links), is opened for reading only,
//   its log included (read from a private copy where SQLite cannot read
//   it in place). Any other failure (too many open files, no memory ...)
//   is an error with its cause.
class PhoneBookFile {
public:
    // Write: for writing where the file may be written, read-only where it
    // may not. Read: for reading only, never marked in use; on a shared
    // drive refused while another computer holds it.
    enum class Access { Write, Read };
    // Mapped: reads through a memory map, for the table's steps. Cached:
    // through SQLite's page cache alone, for jobs that go through the
    // whole file.
    enum class Reads { Mapped, Cached };

    // Opens `path` (absolute), named `label` in errors; `tableObject` names
    // the table in errors about its fields. Raises Error.
    PhoneBookFile(const QString& path, const QString& label, const QString& tableObject, Access access = Access::Write,
                  Reads reads = Reads::Mapped);
    // Closes. After the file was replaced or removed, the log it left under
    // its old name is emptied first, so that it is never applied to another
    // file put in its place.
    ~PhoneBookFile();
    PhoneBookFile(const PhoneBookFile&) = delete;
    PhoneBookFile& operator=(const PhoneBookFile&) = delete;

    sqlite::Connection& connection() { return *m_connection; }
    // The server's connection string when the file is a link to a phone
    // book on a server (ServerLink.h); it is then nothing else.
    const std::optional<QString>& linkedServer() const { return m_linkedServer; }
    bool isReadOnly() const { return m_readOnly; }
    // Why the file is read-only when it is not just its permissions or its
    // file system ("" otherwise).
    const QString& readOnlyReason() const { return m_readOnlyReason; }
    bool isOnSharedDrive() const { return m_shared; }
    // The file held as it was opened: its device and inode key the record
    // locks.
    const struct stat& status() const { return m_status; }

    // Once the file has shown itself sound, where it may be written: brings
    // a file of an older format up to today's (a newer one opens read-only).
    void upgradeFormat();

    // On a local file system, once the file has shown itself sound: puts
    // the write-ahead log back when another program switched it off.
    void restoreOwnJournalMode();

    // Before every write: raises EngineError when the path no longer names
    // the file held (another program renamed a file over it or removed it),
    // so that nothing more is written to a file that has no name.
    void requireInPlace();
    // True when the path no longer names the file held.
    bool hasMoved() const;

private:
    // Null when a file on a shared drive to be written is held by another
    // program at its first reads (then try again).
    std::unique_ptr<sqlite::Connection> connect(const QString& name, int flags, const QString& tableObject, bool writing);
    void leaveWriteAheadLog(sqlite::Connection& connection);
    void openForReading(const QString& tableObject, const struct stat& file, int cause);
    // Only to read a book that has no log beside it and may be written
    // here: through a connection that refuses every write, so that SQLite
    // removes the log and index it makes once the last reader closes.
    bool openWithoutLeavingLogs(const QString& tableObject, int cannotWrite);
    // Only to read, while the file may be written by others: SQLite's own
    // read-only opening, which follows their log, where the folder allows.
    bool openSharedForReading(const QString& tableObject);
    void readPrivateCopy(const QString& tableObject, int cause);
    void emptyLogLeftUnderOldName() noexcept;
    // After an opening that failed, or a connection that could only read,
    // is closed: the log and index SQLite made for it are removed where no
    // other program has the book open.
    void removeLogsMadeHere() noexcept;
    // Raises the error naming a log beside the file that this program may
    // not open (made by another user), when there is one.
    void refuseForLog(int cause) const;

    QString m_path;
    QString m_label;
    Reads m_reads = Reads::Mapped;
    bool m_shared = false;
    bool m_readOnly = false;
    bool m_logEmptied = false;
    bool m_logsWereBeside = true;  // the log or its index was there before this opening
    QString m_readOnlyReason;
    std::optional<QString> m_linkedServer;
    struct stat m_status {};
    InUseMarker m_marker;
    std::unique_ptr<QTemporaryDir> m_privateCopy;  // a copy read instead of the file, where its log cannot be read in place
    std::unique_ptr<sqlite::Connection> m_connection;  // closed before the marker is released and the copy removed
};

} // namespace ardelo
