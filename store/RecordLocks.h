#pragma once

#include <QByteArray>
#include <QString>

#include <map>

#include <sys/types.h>

namespace ardelo {

// Record locks shared by every program on this computer that opens one phone
// book, whatever path or link reached it: a lock is a name in the kernel's
// abstract socket namespace made of the file's device, inode and the
// contact's ID, bound by a socket this object owns. Nothing lies beside the
// file (a lock file could be removed, replaced by a link, or owned by
// another user), two objects in one process exclude each other, and the
// kernel drops a lock when its socket closes or the process dies.
class RecordLocks {
public:
    RecordLocks() = default;
    ~RecordLocks();
    RecordLocks(const RecordLocks&) = delete;
    RecordLocks& operator=(const RecordLocks&) = delete;

    // Locks of the file with this identity from now on.
    void open(dev_t device, ino_t inode);
    // Releases every lock held.
    void close() noexcept;
    bool isOpen() const { return !m_prefix.isEmpty(); }

    // Locks `id` without waiting (true at once when this object holds it
    // already). Returns false when another holder has it; raises EngineError
    // on any other failure.
    bool tryLock(qint64 id);
    // Releases `id`; never fails.
    void unlock(qint64 id) noexcept;

private:
    QByteArray m_prefix;
    std::map<qint64, int> m_held;  // ID -> the socket that holds its name
};

} // namespace ardelo
