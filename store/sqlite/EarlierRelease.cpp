/*
 * Recognises a Paradox table from a few header fields and turns that finding into an error for the
 * user. rejectParadoxTable() asks isParadoxTable(), which reads the start of the file and leaves
 * the judgement to looksLikeParadoxTable().
 */
#include "EarlierRelease.h"

#include "engine/Error.h"
#include "engine/UserText.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardelo {

namespace {

// The low byte comes first: bytes 00 08 give 0x0800, or 2048. The caller ensures that at + 1 is
// within the array.
quint16 littleEndian16(const QByteArray& bytes, int at)
{
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

} // namespace

bool looksLikeParadoxTable(const QByteArray& head)
{
    // This guard keeps every fixed offset read below in range, the highest being 0x39.
    if (head.size() < 0x58)
        return false;
    const quint16 recordSize = littleEndian16(head, 0x00);
    const quint16 headerSize = littleEndian16(head, 0x02);
    const quint8 fileType = quint8(head.at(0x04));   // 0 keyed, 2 not keyed
    const quint8 maxTableSize = quint8(head.at(0x05));
    const quint8 version = quint8(head.at(0x39));    // 3 (3.0) to 12 (7.0)
    // No single field is conclusive, so all must fit. A headerSize of 0x0800 passes, while 0x0900
    // fails as no multiple of 0x800.
    return recordSize > 0 && headerSize >= 0x58 && headerSize % 0x800 == 0 && (fileType == 0 || fileType == 2)
        && maxTableSize >= 1 && maxTableSize <= 32 && version >= 3 && version <= 12;
}

bool isParadoxTable(const QString& path)
{
    // Without blocking: the name may be a FIFO, which opening then rejects.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    QByteArray head(0x58, '\0');
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A file shorter than 0x58 bytes gives a short count and so counts as no table.
    const bool read = regular && ::pread(fd, head.data(), size_t(head.size()), 0) == head.size();
    ::close(fd);
    return read && looksLikeParadoxTable(head);
}

void rejectParadoxTable(const QString& path, const QString& label)
{
    if (!isParadoxTable(path))
        return;
    throw EngineError(UserText::tr("Cannot open file \"%1\": it is a Paradox table from an earlier release of Ardelo. "
                                     "Convert it into a new phone book with \"ardelo-banco import %1 --into novo.db\" "
                                     "and put novo.db in its place.")
                          .arg(label),
                      EngineFault::Damaged);
}

} // namespace ardelo
