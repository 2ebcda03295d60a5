#pragma once

#include <QByteArray>
#include <QString>

#include <map>

#include <sys/stat.h>
#include <sys/types.h>

namespace ardelo {

// Record locks shared by every program on this computer that opens one phone
// book, whatever path or link reached it: they are keyed by the file's
// device and inode, not by its name, and nothing lies beside the file for
// them (a lock file there could be removed, replaced by a link, or left
// owned by another user).
//
// A lock is an open-file-description lock on one byte of a lock file kept
// by the system in /dev/shm, one per owner of phone books
// ("ardelo-record-locks-<uid>"), open to every user, at an offset made of
// the file's identity and the contact's ID. Such a lock belongs to this
// object's own descriptor, so two objects in one process exclude each other
// too, and the kernel drops it when the descriptor closes or the process
// dies. Where the computer has no /dev/shm, a lock is a name in the kernel's
// abstract socket namespace, bound by a socket this object owns.
class RecordLocks {
public:
    RecordLocks() = default;
    ~RecordLocks();
    RecordLocks(const RecordLocks&) = delete;
    RecordLocks& operator=(const RecordLocks&) = delete;

    // Locks of the phone book `database` (its stat) from now on. Returns
    // "" or why no record locks can be kept (then nothing may be written).
    QString open(const struct stat& database);
    // Releases every lock held.
    void close() noexcept;
    bool isOpen() const { return m_open; }

    // Locks `id` without waiting (true at once when this object holds it
    // already). Returns false when another holder has it; raises EngineError
    // on any other failure.
    bool tryLock(qint64 id);
    // Releases `id`; never fails.
    void unlock(qint64 id) noexcept;

private:
    bool tryLockByName(qint64 id);

    bool m_open = false;
    int m_fd = -1;             // the lock file; -1 where locks are socket names
    quint64 m_fileKey = 0;     // the phone book's identity, in the upper bits of an offset
    QByteArray m_namePrefix;   // socket names
    std::map<qint64, int> m_held;  // ID -> the socket bound to its name (-1 for a byte of the lock file)
};

} // namespace ardelo
