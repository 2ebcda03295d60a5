#include "SqliteEngine.h"

#include "engine/Error.h"
#include "PhoneBookFormat.h"
#include "Schema.h"
#include "Sqlite.h"
#include "engine/UserText.h"
#include "table/NameKey.h"

#include <sqlite3.h>

#include <optional>

namespace ardelo {

namespace {

// A repair that failed for want of writing (the disk full, the drive turned
// read-only or failing under it): its transaction is rolled back and the
// batches committed before it are whole, so the book is sound, only not yet
// repaired. The next opening that can write repairs the rest.
bool repairCannotWriteNow(const EngineError& error)
{
    const int code = error.engineCode() & 0xff;
    return code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_READONLY;
}

class SqliteSnapshot final : public ContactEngine::Snapshot {
public:
    explicit SqliteSnapshot(sqlite::Connection& connection)
        : m_transaction(connection)
    {
    }

private:
    sqlite::ReadTransaction m_transaction;
};

} // namespace

SqliteEngine::SqliteEngine(std::unique_ptr<PhoneBookFile> file, const QString& tableObject)
    : m_tableObject(tableObject)
    , m_file(std::move(file))
    , m_store(m_file->connection(), tableObject)
{
    if (!m_file->isReadOnly()) {
        m_lockProblem = m_locks.open(m_file->connection().handle(), m_file->status());
        // Missing with no row to re-key (a repair interrupted between its
        // last batch and the index, by an earlier release): built by the
        // repair of this opening.
        m_orderIndexMissing = schema::orderIndexMissing(m_file->connection());
    }
}

OrderPosition SqliteEngine::insert(const ContactValues& values, const QByteArray& key, const QByteArray&,
                                   const std::function<void(qint64)>& readBack)
{
    m_file->requireInPlace();
    return OrderPosition{false, key, m_store.insert(values, key, readBack)};
}

bool SqliteEngine::keysPending()
{
    return m_orderIndexMissing || schema::needsRepair(m_file->connection());
}

void SqliteEngine::repairKeys(const std::function<void(qint64 done, qint64 total)>& progress)
{
    if (isReadOnly() || m_file->hasMoved())
        return;
    try {
        schema::repairKeys(m_file->connection(), progress);
        m_orderIndexMissing = false;
    } catch (const EngineError& error) {
        if (repairCannotWriteNow(error)) {
            // Read as a book that cannot be repaired now rather than not at
            // all: nothing the user could type would reach the disk either.
            m_repairProblem = UserText::tr("%1; the contacts another program added could not be put in order in the "
                                           "file, so it is open for reading only: free space on the disk and open it again")
                                  .arg(error.message());
            return;
        }
        if (error.fault() != EngineFault::Busy)
            throw;
    }
}

QString SqliteEngine::openingNotice() const
{
    if (m_repairProblem.isEmpty())
        return QString();
    return UserText::tr("The phone book is open for reading only: %1").arg(m_repairProblem);
}

UpdateResult SqliteEngine::update(qint64 id, const ContactValues& read, const ContactValues& values)
{
    m_file->requireInPlace();
    UpdateResult result;
    result.outcome = m_store.update(id, values, read.name() != values.name(), read);
    result.at = OrderPosition{false, foldedKey(values.name()).toUtf8(), id};
    return result;
}

void SqliteEngine::remove(qint64 id, const std::function<void()>& readBack)
{
    m_file->requireInPlace();
    m_store.remove(id, readBack);
}

ContactEngine::FreshSnapshot SqliteEngine::freshSnapshot(const std::function<void(qint64 done, qint64 total)>& progress)
{
    FreshSnapshot fresh{snapshot(), keysPending(), false};
    fresh.keysStale = fresh.keysWereStale;
    if (fresh.keysStale && !isReadOnly()) {
        fresh.snapshot.reset();
        repairKeys(progress);
        fresh.snapshot = snapshot();
        fresh.keysStale = keysPending();
    }
    if (fresh.keysStale)
        m_store.placeStaleRows(m_store.dataVersion());
    else
        m_store.forgetStaleRows();
    return fresh;
}

std::unique_ptr<ContactEngine::Snapshot> SqliteEngine::snapshot()
{
    return std::make_unique<SqliteSnapshot>(m_file->connection());
}

} // namespace ardelo
