#pragma once

// Writes imported contacts into a phone book file, inside the importer's
// transaction. Each contact comes with its name key, so the insert trigger
// has nothing to list. A large import against the book drops the order
// index on the way and builds it once at the end, in the same transaction
// (as the repair of keys does): an index kept up to date row by row, in the
// file's random name order, costs more than the rows themselves. A contact
// identical in its five fields to one in the book, or to one imported
// before it, is not added, unless duplicates are asked for.

#include "ContactStore.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace ardelo::sqlite {
class Connection;
}

namespace ardelo::io {

class BookWriter {
public:
    // Asked now and then while the index is built and the duplicates are
    // looked for, with how far that has come in [0, 1]; false stops it.
    using Progress = std::function<bool(double)>;

    BookWriter(sqlite::Connection& connection, bool keepDuplicates);
    ~BookWriter();
    BookWriter(const BookWriter&) = delete;
    BookWriter& operator=(const BookWriter&) = delete;

    // Adds the contact (`values` ID first, unused); with `id`, under that
    // number, or the next free one when the book holds it already. Returns
    // whether it was added: false for a duplicate, when these are not kept,
    // found now (more may be found by finish()). Raises EngineError, or
    // DatabaseError when no numbers are left.
    bool add(const ContactValues& values, std::optional<qint64> id);

    // What add() left for the end: the order index and the duplicates it
    // could not look for without it. Returns how many contacts were taken
    // out again as duplicates. Raises ImportCancelled when `progress` says
    // to stop, EngineError.
    qint64 finish(const Progress& progress);

    // Whether the order index was dropped for the import.
    bool buildsIndexAtEnd() const { return m_indexDropped; }

private:
    void insert(const ContactValues& values, const QByteArray& key, std::optional<qint64> id);
    bool hasSame(const ContactValues& values, const QByteArray& key);
    void dropIndex();

    sqlite::Connection& m_connection;
    const bool m_keepDuplicates;
    qint64 m_rowsBefore = 0;
    qint64 m_lastIdBefore = 0;  // every contact added has a higher number, or the book was empty
    qint64 m_added = 0;
    QByteArray m_indexSql;
    bool m_indexDropped = false;
};

} // namespace ardelo::io
