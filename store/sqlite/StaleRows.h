#pragma once

// Rows another client added or renamed whose folded key in the file is
// still to be recomputed, while the repair cannot run (another program is
// writing, or the file is read-only): their keys computed here, so that
// the reads in name order show them in their place and the prefix search
// finds them, however many there are.
//
// The keys go into a table of the connection's TEMP database, with an
// index in name order: a read-only connection may write there, it lies in
// a temporary file (deleted by SQLite when the connection ends) and its
// page cache is bounded, so memory does not grow with the rows' number.
// The contacts' values are read from the phone book by their ID.

#include "SqliteStatements.h"

#include <optional>
#include <string>
#include <vector>

namespace ardelo::sqlite {
class Connection;
}

namespace ardelo {

class StaleRows {
public:
    explicit StaleRows(sqlite::Connection& connection);

    // Computes the keys again when another connection committed since
    // (`dataVersion`) or forget() was called; inside a read transaction.
    // Every row without a key is placed too, so that the index's rows
    // without a key are never read while rows are placed.
    void load(qint64 dataVersion);
    // Nothing placed until the next load().
    void forget();

    // Costs nothing: no foreign rows, no work.
    bool isEmpty() const { return m_count == 0; }
    // Every row is placed (another program renamed too many for the order
    // index to be read past them): the index is not read meanwhile.
    bool placesAll() const { return m_all; }
    bool contains(qint64 id);
    // The place of a placed row, by its computed key.
    std::optional<OrderPosition> placeOf(qint64 id);
    // Up to `count` placed rows strictly after `from` (from the start when
    // null), in name order.
    std::vector<OrderPosition> after(const OrderPosition* from, int count);
    // Up to `count` placed rows strictly before `from` (from the end when
    // null), nearest first.
    std::vector<OrderPosition> before(const OrderPosition* from, int count);
    // The first placed row whose key lies in [keyPrefix, upper).
    std::optional<OrderPosition> firstInKeyRange(const QByteArray& keyPrefix, const QByteArray& upper);

    // A statement of every contact in name order, the placed ones at their
    // places: `columns` (unqualified, of Contatos) and the key last, for a
    // connection on which rows are placed (not isEmpty()).
    std::string inNameOrderSql(const std::string& columns) const;

private:
    void drop();

    sqlite::Connection& m_connection;
    qint64 m_count = 0;
    bool m_all = false;
    bool m_tableMade = false;
    std::optional<qint64> m_dataVersion;
};

} // namespace ardelo
