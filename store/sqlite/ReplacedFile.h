#pragma once

#include <QString>

namespace ardelo::files {

// An existing phone book file (a copy made earlier, as a rule) that the
// user chose to replace: the new file is made whole under a hidden name in
// the same folder (stagingPath()) and renamed over the old one only once
// it is complete, so that a failure or a kill midway leaves the old file
// as it was. Never the phone book being copied, nor one another program has
// open: SQLite's locks on the file or on its index, or Ardelo's mark of a
// shared drive beside it, refuse the replacement. (A program that keeps a
// file open in the rollback journal's mode holds no lock between its
// reads, and cannot be told from none.)
class ReplacedFile {
public:
    // `path` names the file to replace (through a symbolic link, the file
    // it names); `source`, the file being copied ("" for a server). Raises
    // EngineError (Refused) when it may not be replaced.
    ReplacedFile(const QString& path, const QString& source);
    ~ReplacedFile();  // removes what was made at stagingPath() unless it replaced the file
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // A free name beside the file, where the new file is to be made.
    const QString& stagingPath() const { return m_staging; }

    // Puts the file made at stagingPath() in place of the old one, asking
    // again whether another program opened it meanwhile. The old file's
    // log, index and journal go first: left, SQLite would read them as the
    // new file's.
    void replace();

private:
    void refuseWhileInUse() const;

    QString m_path;   // as the user named it, for messages
    QString m_target; // the file itself
    QString m_staging;
    bool m_replaced = false;
};

} // namespace ardelo::files
