#pragma once

#include <QString>

#include <sys/stat.h>

namespace ardelo {

// On a shared drive two computers must never both write one phone book:
// each would keep its own locks and caches. The computer that opens it for
// writing first puts "banco.db-em-uso" beside it, whole from its first
// moment (written under a temporary name, then linked to its name, which
// fails where a mark is already there), saying who holds it: the
// computer's machine id and boot, its name, the mount, the program's pid
// namespace, process and since when. Other programs of the same computer
// through the same mount join that mark (they share the computer's locks);
// each holds a shared open-file-description lock on it, and the last to
// close removes it. A mark is taken over only when it is certainly this
// computer's own and its holder gone: left before this computer's last
// restart, or by a process of this boot and pid namespace that no longer
// runs. Any other (a clone or a container with the same host name, another
// computer) can only be removed by hand, and the error says how.
class InUseMarker {
public:
    InUseMarker() = default;
    ~InUseMarker();
    InUseMarker(const InUseMarker&) = delete;
    InUseMarker& operator=(const InUseMarker&) = delete;

    // Marks the phone book at `databasePath` (shown as `label`) in use by
    // this computer. Returns 0, or the errno (EACCES, EPERM, EROFS) that
    // kept the mark from being made. Raises EngineError when another
    // computer holds it, and on any other failure.
    int acquire(const QString& databasePath, const QString& label, const struct stat& database);
    // For a program that only reads: raises EngineError when another
    // computer holds the mark.
    void checkNotHeldElsewhere(const QString& databasePath, const QString& label, const struct stat& database) const;
    // Leaves the mark; the last program of this computer removes it.
    void release() noexcept;
    bool isHeld() const { return m_fd >= 0; }
    // After acquire() was refused the mark (EACCES, EPERM): whether that mark
    // was left by a program of this computer that is gone, so that removing
    // it is what lets the phone book be written.
    bool refusedMarkIsStale() const { return m_refusedMarkIsStale; }

    static QString pathFor(const QString& databasePath) { return databasePath + QStringLiteral("-em-uso"); }

private:
    int m_fd = -1;
    QString m_path;
    bool m_refusedMarkIsStale = false;
};

} // namespace ardelo
