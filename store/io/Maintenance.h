#pragma once

// Keeping a phone book safe: a consistent copy while Ardelo may be running,
// and a check of the file's integrity and of its name keys.

#include <QString>
#include <QStringList>

namespace ardelo::io {

// Copies `book` to `copy` with SQLite's online backup: one snapshot, taken
// while other programs may be writing. `copy` must not exist (it is never
// overwritten); on failure nothing is left at `copy`. Raises EngineError.
// A link, or a postgresql:// connection string, is the phone book on its
// server: its contacts are written to a new phone book file.
void backupPhoneBook(const QString& book, const QString& bookLabel, const QString& copy);

struct CheckReport {
    qint64 contacts = 0;
    qint64 awaitingKeys = 0;  // rows another client wrote, keyed at Ardelo's next read
    bool orderIndexMissing = false;  // built at Ardelo's next opening for writing
    QStringList problems;     // empty when the book is sound
    bool sound() const { return problems.isEmpty(); }
    QString text(const QString& bookLabel) const;
};

// What the check found wrong in the rows themselves, counted, and how it
// tells each kind among the problems.
struct RowFaults {
    qint64 idsOutOfRange = 0;
    qint64 idsRepeated = 0;
    qint64 withoutName = 0;
    qint64 wrongKeys = 0;
    void appendTo(QStringList& problems) const;
};

// Reads the whole book: SQLite's integrity check, the phone book's
// structure, every row's ID and folded name key. Never writes. Raises only
// when the file cannot be opened at all. A link, or a postgresql://
// connection string, is the phone book on its server: its table is
// checked, and the server that cannot be reached raises.
CheckReport checkPhoneBook(const QString& book, const QString& bookLabel);

} // namespace ardelo::io
