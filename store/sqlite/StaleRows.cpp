#include "StaleRows.h"

#include "table/NameKey.h"
#include "Sqlite.h"

#include <algorithm>

namespace ardelo {

void StaleRows::load(sqlite::Connection& connection, qint64 dataVersion)
{
    if (m_dataVersion == dataVersion)
        return;
    forget();
    std::vector<StoredContact> rows;
    {
        sqlite::Query query = connection.query(
            "SELECT c.ID, c.Nome, c.Telefone, c.TelefoneComercial, c.Celular, c.Email "
            "FROM ContatosReindexar r JOIN Contatos c ON c.ID = r.ID ORDER BY r.ID LIMIT ?1");
        query.bind(1, qint64(kMostPlaced + 1));
        while (query.step()) {
            StoredContact& row = rows.emplace_back();
            row.at.id = query.integer(0);
            row.values.setId(row.at.id);
            for (int field = 1; field < kContactFieldCount; ++field)
                row.values[field] = query.text(field);
            row.at.key = foldedKey(row.values.name()).toUtf8();
        }
    }
    m_dataVersion = dataVersion;
    if (int(rows.size()) > kMostPlaced)
        return;
    std::sort(rows.begin(), rows.end(), [](const StoredContact& a, const StoredContact& b) { return precedes(a.at, b.at); });
    m_rows = std::move(rows);
    for (const StoredContact& row : m_rows)
        m_ids.push_back(row.at.id);
    std::sort(m_ids.begin(), m_ids.end());
}

void StaleRows::forget()
{
    m_rows.clear();
    m_ids.clear();
    m_dataVersion.reset();
}

bool StaleRows::contains(qint64 id) const
{
    return std::binary_search(m_ids.begin(), m_ids.end(), id);
}

std::optional<StoredContact> StaleRows::byId(qint64 id) const
{
    if (!contains(id))
        return std::nullopt;
    for (const StoredContact& row : m_rows)
        if (row.at.id == id)
            return row;
    return std::nullopt;
}

std::size_t StaleRows::firstAfter(const OrderPosition* from) const
{
    if (from == nullptr)
        return 0;
    return std::size_t(std::upper_bound(m_rows.begin(), m_rows.end(), *from,
                                        [](const OrderPosition& at, const StoredContact& row) { return precedes(at, row.at); })
                       - m_rows.begin());
}

std::size_t StaleRows::endBefore(const OrderPosition* from) const
{
    if (from == nullptr)
        return m_rows.size();
    return std::size_t(std::lower_bound(m_rows.begin(), m_rows.end(), *from,
                                        [](const StoredContact& row, const OrderPosition& at) { return precedes(row.at, at); })
                       - m_rows.begin());
}

} // namespace ardelo
