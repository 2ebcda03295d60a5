#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace ardelo::files {

// Whether the file system holding `nativePath` may be shared with other
// computers (network file systems, and FUSE, which serves sshfs and the
// desktop's smb:// and sftp:// folders): there SQLite's write-ahead log
// cannot be shared, and two computers must not write one file at once.
bool isOnSharedDrive(const QByteArray& nativePath);

// Creates `path` as a new file with `mode`, never taking over one that is
// there already or appeared meanwhile (O_EXCL). Returns its descriptor, for
// the caller to close; raises EngineError "Cannot create ..." with the cause.
int createNewFile(const QString& path, mode_t mode);

// A new file made whole under a temporary name in the folder of `path`
// (".<name>.XXXXXX", so that a program killed while making it leaves
// nothing under `path` that would block or mislead the next run), then put
// in place under `path` without replacing anything there. Not put in place,
// the temporary file and the journals SQLite made beside it are removed.
class FileInTheMaking {
public:
    // Creates the temporary file, mode 0600; raises EngineError "Cannot
    // create <path>: ..." with the cause.
    explicit FileInTheMaking(const QString& path);
    ~FileInTheMaking();
    FileInTheMaking(const FileInTheMaking&) = delete;
    FileInTheMaking& operator=(const FileInTheMaking&) = delete;

    const QString& temporaryPath() const { return m_temporary; }
    // Puts the file, synced, in place, once every connection to it is
    // closed. Raises EngineError when a file appeared under `path` meanwhile
    // (it is left alone), or when a log with content is still beside the
    // temporary file (its contacts would stay behind).
    void putInPlace();

private:
    QString m_path;
    QString m_temporary;
    bool m_placed = false;
};

// Gives the write-ahead log and its index beside the phone book `path`,
// where this program made them, the book's group, mode and access list
// (POSIX ACL): SQLite gives them the mode alone, and a colleague the list
// lets write the book could not open them. What cannot be given is left.
void shareLogsLikeBook(const QString& path);

// The log file beside the phone book `path` ("-wal", "-shm") this program
// may not read and write, "" when there is none.
QString logRefusingAccess(const QString& path);

// Removes a phone book file and the journals SQLite may have left beside it
// (after a failed creation or copy); what is not there is no error.
void removeWithJournals(const QString& path);

// Asks the system to put `path` on disk; a failure to open it says nothing.
void syncToDisk(const QString& path);

} // namespace ardelo::files
