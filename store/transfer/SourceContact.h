#pragma once

// What a reader finds in one card, row or record, before it is fitted into
// the six fields of a contact.

#include <QString>
#include <QStringList>

#include <optional>

namespace ardelo::io {

struct SourceContact {
    std::optional<qint64> id;  // kept only from a Paradox table into an empty book
    QString name;              // FN, the Name column, the table's Nome
    QString composedName;      // from N's parts, or the first, middle and last name columns
    QString organization;
    QStringList emails;        // the preferred one first
    QStringList homePhones;    // home, or no kind given
    QStringList workPhones;
    QStringList cellPhones;
    qint64 line = 0;           // where it starts in its file (record number for a table)

    void clear() { *this = SourceContact(); }
};

// A reader of one file: next() fills `contact` and returns true, or returns
// false at the end. Raises ImportError naming the file and line.
class ContactReader {
public:
    virtual ~ContactReader() = default;
    virtual bool next(SourceContact& contact) = 0;
    // How far the reading has come, in [0, 1].
    virtual double progress() const = 0;
};

} // namespace ardelo::io
