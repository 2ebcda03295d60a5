#pragma once

// Brings contacts from vCard, CSV and Paradox files into a phone book: all
// files in one durable IMMEDIATE transaction through the book's own schema,
// so that a failure (or a cancel) leaves the book exactly as it was and a
// running Ardelo sees the new contacts on its next move.

#include "engine/Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ardelo::io {

// A contact that could not keep all its values: its name as stored, where
// it is in its file, and what happened to which field.
struct ValueLoss {
    QString name;
    qint64 line = 0;
    QStringList fields;  // e.g. "Telefone cortado", "Email não gravado"
};

struct ImportSummary {
    // The summary names this many contacts that lost values, and counts the rest.
    static constexpr int kLossesNamed = 5;

    qint64 imported = 0;
    qint64 cut = 0;          // contacts with a value cut to its field's size, or an e-mail left out
    qint64 compacted = 0;    // phones that lost spacing and punctuation to fit, every digit kept
    QList<ValueLoss> losses; // the first kLossesNamed of the `cut` contacts
    qint64 overflowing = 0;  // contacts with more phones or e-mails than the fields hold
    qint64 skipped = 0;      // cards or rows without anything to name them by
    qint64 duplicates = 0;   // contacts identical in every field to one in the book or imported before them, not added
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

    // A contact identical in every field to one in the book (or to one
    // imported before it) is not added again, unless this is set.
    void setKeepDuplicates(bool keep) { m_keepDuplicates = keep; }

    // Asked before the commit when duplicates were left out, with the
    // summary so far; true adds them after all (the import is then made
    // again, keeping them).
    using DuplicatesReview = std::function<bool(const ImportSummary&)>;
    void setDuplicatesReview(DuplicatesReview review) { m_review = std::move(review); }

    // Raises ImportError (naming the file and line), ImportCancelled,
    // EngineError or DatabaseError; in every case the book is unchanged.
    ImportSummary run(const QStringList& files, const Progress& progress = {});

private:
    // Nothing when the review asked for the duplicates after all.
    std::optional<ImportSummary> runOnce(const QStringList& files, const Progress& progress);

    QString m_book;
    QString m_bookLabel;
    QString m_paradoxHelper;
    bool m_keepDuplicates = false;
    DuplicatesReview m_review;
};

} // namespace ardelo::io
