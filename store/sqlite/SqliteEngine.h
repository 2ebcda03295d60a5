#pragma once

#include "engine/ContactEngine.h"
#include "SqliteStatements.h"
#include "PhoneBookFile.h"
#include "RecordLocks.h"

#include <memory>

namespace ardelo {

// The phone book in an SQLite file: the statements of SqliteStatements over the
// opened file, record locks keyed by the file's identity, read transactions
// as snapshots and the repair of keys another client left stale. Nothing is
// written to a file that was replaced or removed since it was opened. Other programs' changes show at the next operation: a file
// tells nobody.
class SqliteEngine final : public ContactEngine {
public:
    SqliteEngine(std::unique_ptr<PhoneBookFile> file, const QString& tableObject);

    // Read-only also where record locks cannot be kept, and where the
    // repair of keys could not write.
    bool isReadOnly() const override
    {
        return m_file->isReadOnly() || !m_lockProblem.isEmpty() || !m_repairProblem.isEmpty();
    }
    QString readOnlyReason() const override
    {
        if (m_file->isReadOnly())
            return m_file->readOnlyReason();
        return m_lockProblem.isEmpty() ? m_repairProblem : m_lockProblem;
    }
    QString openingNotice() const override;

    std::vector<ListedContact> after(const OrderPosition* from, int count) override { return m_store.after(from, count); }
    std::vector<ListedContact> before(const OrderPosition* from, int count) override { return m_store.before(from, count); }
    std::optional<StoredContact> nextTo(const OrderPosition& from, bool forward) override { return m_store.nextTo(from, forward); }
    std::optional<StoredContact> at(const OrderPosition& position) override { return m_store.at(position); }
    std::optional<StoredContact> byId(qint64 id) override { return m_store.byId(id); }
    std::optional<ListedContact> firstWithKeyPrefix(const QByteArray& keyPrefix) override
    {
        return m_store.firstWithKeyPrefix(keyPrefix);
    }
    bool isEmpty() override { return m_store.isEmpty(); }

    qint64 dataVersion() override { return m_store.dataVersion(); }
    bool keysPending() override;
    // Repairs the keys other programs left stale, where the file may be
    // written. Never waits for another program's write to begin: reads must
    // not. When another program holds the file for writing, or it is
    // read-only, the rows not yet repaired are read where their keys put
    // them, and repaired later.
    FreshSnapshot freshSnapshot(const std::function<void(qint64 done, qint64 total)>& progress) override;

    // A local commit's outcome is always known: the token is not needed.
    // The view about the new contact is read inside the write.
    OrderPosition insert(const ContactValues& values, const QByteArray& key, const QByteArray& token,
                         const std::function<void(qint64)>& readBack) override;
    // The name (and its key) are written only when changed.
    UpdateResult update(qint64 id, const ContactValues& read, const ContactValues& values) override;
    void remove(qint64 id, const std::function<void()>& readBack) override;

    bool tryLock(qint64 id) override { return m_locks.tryLock(id); }
    void unlock(qint64 id) noexcept override { m_locks.unlock(id); }

    std::unique_ptr<Snapshot> snapshot() override;
    void setChangeListener(std::function<void()>) override {}

    // Brings an older format up to today's, and puts the write-ahead log
    // back where another program took it away (not when writing failed).
    void openedSoundly() override
    {
        if (!m_repairProblem.isEmpty())
            return;
        m_file->upgradeFormat();
        m_file->restoreOwnJournalMode();
    }

    // Bulk jobs (SqliteBulk.cpp): one IMMEDIATE transaction; one read
    // transaction; SQLite's online backup, page for page; SQLite's
    // integrity check and every row's ID and key.
    std::unique_ptr<BulkInsert> beginBulkInsert(Duplicates duplicates) override;
    qint64 readAll(ReadOrder order, const std::function<void(qint64)>& total, const ContactSink& each) override;
    qint64 lastNumber() override;
    void copyTo(const QString& path) override;
    CheckReport check() override;

private:
    void repairKeys(const std::function<void(qint64 done, qint64 total)>& progress);

    QString m_tableObject;
    std::unique_ptr<PhoneBookFile> m_file;
    SqliteStatements m_store;
    RecordLocks m_locks;
    QString m_lockProblem;  // why record locks cannot be kept ("" when they can)
    QString m_repairProblem;  // why the keys could not be repaired ("" when they could)
    bool m_orderIndexMissing = false;  // to be built by the next repair
};

} // namespace ardelo
