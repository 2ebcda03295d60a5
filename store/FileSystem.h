#pragma once

#include <QByteArray>

namespace ardelo::files {

// Whether the file system holding `nativePath` may be shared with other
// computers (network file systems, and FUSE, which serves sshfs and the
// desktop's smb:// and sftp:// folders): there SQLite's write-ahead log
// cannot be shared, and two computers must not write one file at once.
bool isOnSharedDrive(const QByteArray& nativePath);

} // namespace ardelo::files
