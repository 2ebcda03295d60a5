#include "FileSystem.h"

#include <sys/statfs.h>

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

} // namespace ardelo::files
