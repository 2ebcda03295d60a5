#pragma once

// Rows another client added or renamed whose folded key in the file is
// still to be recomputed, while the repair cannot run (another program is
// writing, or the file is read-only): their keys computed here, so that
// the reads in name order show them in their place.

#include "ContactStore.h"

#include <optional>
#include <vector>

namespace ardelo::sqlite {
class Connection;
}

namespace ardelo {

class StaleRows {
public:
    // Up to this many are placed; beyond it they are read where the index
    // has them (rows without a key first) until the repair runs.
    static constexpr int kMostPlaced = 5000;

    // Reads the listed rows again when another connection committed since
    // (`dataVersion`) or forget() was called; inside a read transaction.
    void load(sqlite::Connection& connection, qint64 dataVersion);
    // Nothing placed until the next load().
    void forget();

    bool isEmpty() const { return m_rows.empty(); }
    bool contains(qint64 id) const;
    std::optional<StoredContact> byId(qint64 id) const;
    // In name order.
    const std::vector<StoredContact>& rows() const { return m_rows; }
    // Index into rows() of the first row after `from` (0 when null).
    std::size_t firstAfter(const OrderPosition* from) const;
    // Index into rows() of the first row not before `from` (size() when null).
    std::size_t endBefore(const OrderPosition* from) const;

private:
    std::vector<StoredContact> m_rows;  // in name order
    std::vector<qint64> m_ids;          // sorted
    std::optional<qint64> m_dataVersion;
};

} // namespace ardelo
