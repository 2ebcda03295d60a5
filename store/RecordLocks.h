#pragma once

#include <QString>

namespace ardelo {

// Record locks shared by every program that opens one phone book: one byte
// per contact ID in a sidecar file beside the database ("banco.db-lock"),
// held with open-file-description locks. Such a lock belongs to this object's
// own descriptor, so two objects in one process exclude each other too, and
// the kernel drops it when the descriptor closes or the process dies.
// The database file itself is never touched here (SQLite's own POSIX locks
// on it would be dropped by any close() of another descriptor on it).
class RecordLocks {
public:
    RecordLocks() = default;
    ~RecordLocks();
    RecordLocks(const RecordLocks&) = delete;
    RecordLocks& operator=(const RecordLocks&) = delete;

    // Opens (creating with mode 0600 when missing) the lock file. Returns
    // false when it cannot be opened for writing (a read-only folder).
    bool open(const QString& path);
    void close() noexcept;
    bool isOpen() const { return m_fd >= 0; }

    // Locks the byte of `id` without waiting. Returns false when another
    // holder has it; raises EngineError on any other failure.
    bool tryLock(qint64 id);
    // Releases the byte of `id`; never fails.
    void unlock(qint64 id) noexcept;

private:
    int m_fd = -1;
};

} // namespace ardelo
