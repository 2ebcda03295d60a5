#pragma once

// What a check of a phone book found, whatever its engine.

#include <QString>
#include <QStringList>

namespace ardelo {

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

} // namespace ardelo
