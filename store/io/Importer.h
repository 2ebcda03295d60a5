#pragma once

// Brings contacts from vCard, CSV and Paradox files into a phone book: all
// files in one durable IMMEDIATE transaction through the book's own schema,
// so that a failure (or a cancel) leaves the book exactly as it was and a
// running Ardelo sees the new contacts on its next move.

#include "Error.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ardelo::io {

struct ImportSummary {
    qint64 imported = 0;
    qint64 cut = 0;          // contacts with a value cut to its field's size
    qint64 overflowing = 0;  // contacts with more phones or e-mails than the fields hold
    qint64 skipped = 0;      // cards or rows without anything to name them by
    qint64 idsKept = 0;      // contacts that kept the number of their Paradox table
    qint64 idsRestored = 0;  // contacts that kept their number from a phone book file, on a server

    QString text() const;    // the summary as the user reads it
};

// Raised when the progress callback asks to stop; nothing was changed.
class ImportCancelled : public Error {
public:
    ImportCancelled();
    const char* kind() const noexcept override { return "ImportCancelled"; }
};

class Importer {
public:
    // Called now and then with how far the import has come, in [0, 1];
    // returning false cancels it.
    using Progress = std::function<bool(double)>;

    // `book` is an existing phone book, named `bookLabel` in errors: a
    // file, a link to a phone book on a server, or the server's
    // postgresql:// connection string; `paradoxHelper` the ardelo-paradox
    // program.
    Importer(QString book, QString bookLabel, QString paradoxHelper);

    // Raises ImportError (naming the file and line), ImportCancelled,
    // EngineError or DatabaseError; in every case the book is unchanged.
    ImportSummary run(const QStringList& files, const Progress& progress = {});

private:
    QString m_book;
    QString m_bookLabel;
    QString m_paradoxHelper;
};

} // namespace ardelo::io
