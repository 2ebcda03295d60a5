#pragma once

// Private state of ContactTable, shared with Field.

#include "engine/ContactEngine.h"
#include "ContactTable.h"
#include "DataSource.h"
#include "NameOrderWindow.h"

#include <array>
#include <functional>
#include <memory>

namespace ardelo {

struct ContactTable::Impl {
    explicit Impl(ContactTable& owner);

    ContactTable& q;
    QString tableName = QStringLiteral("banco.db");
    std::unique_ptr<ContactEngine> store;  // the file's or the server's
    bool readOnly = false;
    std::function<void(bool)> serverWait;

    RecordState state = RecordState::Closed;
    RecordState notifiedState = RecordState::Closed;
    bool modified = false;
    qint64 lockedId = 0;  // the record this table holds locked while Editing; 0 when none
    ContactValues editedFrom;  // the stored values read under the lock when editing started
    QByteArray insertToken;    // the pending new record's, once a write of it was tried
    bool viewStale = false;    // another client changed the phone book while a record was pending

    std::array<std::unique_ptr<Field>, ContactTable::kFieldCount> fields;
    QList<DataSource*> sources;

    NameOrderWindow window{tableName};  // the rows shown, the current record's values and their caches
    mutable ViewRow pendingView;  // row() of the pending record

    // --- fields ---
    QString fieldText(int index) const;
    void putFieldText(int index, const QString& text);

    // --- checks and errors ---
    [[noreturn]] void tableError(const QString& message) const;
    void requireOpen() const;
    void requireWritable() const;
    bool isPending() const { return state == RecordState::Editing || state == RecordState::Inserting; }

    // --- telling the controls ---
    void notify(DataEvent event, const Field* field = nullptr);
    void changed();  // StateChanged (when it did), RecordChanged, ViewChanged

    // --- the view ---
    // Another client changed the phone book: while nothing is pending here,
    // the view is read again about the current record, which moves up as
    // far as needed to show `roomBelow` rows after it.
    void showChangesFromElsewhere(int roomBelow = 0);

    enum class Settled { Nothing, Written, Discarded };
    Settled settle();  // SettlePending, saying what it did

    void releaseLock() noexcept;
    void writePending();
    // writePending of a new record; `written` gets its ID.
    void insertPending(OrderPosition& written, int row);
    void discardPending();
    void closeQuietly() noexcept;
};

} // namespace ardelo
