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

// Removes a phone book file and the journals SQLite may have left beside it
// (after a failed creation or copy); what is not there is no error.
void removeWithJournals(const QString& path);

// Asks the system to put `path` on disk; a failure to open it says nothing.
void syncToDisk(const QString& path);

} // namespace ardelo::files
