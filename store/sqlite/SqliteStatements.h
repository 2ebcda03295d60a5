#pragma once

// The SQL of the contact table's cursor: keyset reads in name order, lookups
// by ID and prefix, and the writes. Every read is an index operation whose
// cost does not depend on the number of contacts; nothing is cached here.

#include "table/Contact.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ardelo::sqlite {
class Connection;
}

namespace ardelo {

enum class UpdateOutcome;  // ContactEngine.h
class StaleRows;

class SqliteStatements {
public:
    // `tableObject` names the table in table-wide errors ("Table1").
    SqliteStatements(sqlite::Connection& connection, QString tableObject);
    ~SqliteStatements();

    // While rows another client added or renamed wait for their keys (the
    // repair cannot run now): every read places them by the key computed
    // here, read again only when another connection committed since
    // (`dataVersion`). Inside the read's transaction.
    void placeStaleRows(qint64 dataVersion);
    // Their keys are repaired: the reads follow the index alone again.
    void forgetStaleRows();
    // While rows are placed (placeStaleRows() found some): a statement of
    // every contact in name order, they at their places, of `columns` and
    // the key; nothing otherwise.
    std::optional<std::string> inNameOrderSql(const std::string& columns) const;

    // Up to `count` contacts strictly after `from` in name order (from the
    // start when `from` is null), in order.
    std::vector<ListedContact> after(const OrderPosition* from, int count);
    // Up to `count` contacts strictly before `from` (from the end when null),
    // nearest first.
    std::vector<ListedContact> before(const OrderPosition* from, int count);

    // The contact next to `from` in name order (after it when `forward`),
    // read whole; nothing at that end of the table.
    std::optional<StoredContact> nextTo(const OrderPosition& from, bool forward);
    // The contact at `position`, read whole: from the order index, which
    // holds every field, so the table itself is not read; by its ID when it
    // is no longer at that place (renamed by another client since). Nothing
    // when it is gone.
    std::optional<StoredContact> at(const OrderPosition& position);
    std::optional<StoredContact> byId(qint64 id);
    // The first contact in name order whose key starts with `keyPrefix`.
    std::optional<ListedContact> firstWithKeyPrefix(const QByteArray& keyPrefix);
    bool isEmpty();
    // SQLite's data_version: changes whenever another connection commits.
    qint64 dataVersion();

    // Each write is one durable IMMEDIATE transaction; on failure nothing
    // is written. Raise EngineError, or DatabaseError
    // "<table>: No more contact numbers are available" when IDs run out.
    // `key` is the folded Nome. `readBack`, given the new ID, runs inside
    // the write before it is committed, and sees the new record; what it
    // raises undoes the write.
    qint64 insert(const ContactValues& values, const QByteArray& key, const std::function<void(qint64)>& readBack = {});
    // Writes `values` over the row only while it still holds `expected`
    // (the values read when editing started), checked in the same
    // transaction: otherwise nothing is written and the outcome says whether
    // the row is gone or holds other values. Unless `renamed`, Nome (and its
    // key) are left as stored.
    UpdateOutcome update(qint64 id, const ContactValues& values, bool renamed, const ContactValues& expected);
    // A row already gone counts as removed. `readBack` runs inside the
    // write before it is committed, as insert's does.
    void remove(qint64 id, const std::function<void()>& readBack = {});

private:
    sqlite::Connection& m_connection;
    QString m_tableObject;
    const std::unique_ptr<StaleRows> m_stale;
};

} // namespace ardelo
