#pragma once

#include <QString>

#include <set>

#include <sys/stat.h>

struct sqlite3;

namespace ardelo {

// Record locks shared by every program that opens one phone book, whatever
// path, link or mount namespace reached it: a lock is an open-file-
// description lock (F_OFD_SETLK) on one byte of the phone book file itself,
// at kFirstByte + the contact's ID (IDs beyond 2^62 wrap, which can only
// make a contact look locked, never miss a lock). SQLite locks the bytes
// from 0x40000000 (1 GiB) on, a 512-byte range; 2^62 is far beyond it and
// beyond any file's size, and locks on bytes past the end of a file are
// allowed. Nothing lies beside the file or in /dev/shm for them, so no
// other user can plant, remove or hold a lock file: a write lock needs the
// file opened for writing, and whoever may only read it can already keep
// its writers waiting through SQLite's own locks.
//
// The locks are taken through the descriptor of the SQLite connection that
// writes the file, never another one: closing any other descriptor of the
// file would drop SQLite's own POSIX locks of this process. Each
// connection has its own descriptor (its own open file description), so
// two tables in one process exclude each other too, and the kernel drops
// the locks when the process dies.
class RecordLocks {
public:
    static constexpr qint64 kFirstByte = qint64(1) << 62;

    RecordLocks() = default;
    ~RecordLocks();
    RecordLocks(const RecordLocks&) = delete;
    RecordLocks& operator=(const RecordLocks&) = delete;

    // Locks of the phone book `database` (its stat), written through
    // `connection`, from now on. Returns "" or why no record locks can be
    // kept (then nothing may be written).
    QString open(sqlite3* connection, const struct stat& database);
    // Releases every lock held. The descriptor stays SQLite's.
    void close() noexcept;
    bool isOpen() const { return m_fd >= 0; }

    // Locks `id` without waiting (true at once when this object holds it
    // already). Returns false when another holder has it; raises EngineError
    // on any other failure.
    bool tryLock(qint64 id);
    // Releases `id`; never fails.
    void unlock(qint64 id) noexcept;

private:
    bool setLock(qint64 id, short type) const;

    int m_fd = -1;  // SQLite's descriptor of the file: not ours to close
    std::set<qint64> m_held;
};

} // namespace ardelo
