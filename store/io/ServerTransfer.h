#pragma once

// What the importer, the exporter, backup and check do on a phone book on a
// server, in the server module (ServerEngine.h) beside the engine, so that
// libpq is loaded only for a server's phone book.

#include "ContactStore.h"
#include "Maintenance.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ardelo::io {

// One durable transaction on the server's table in which an import's rows
// go in one COPY. Rolled back when destroyed before finish().
class ServerImport {
public:
    virtual ~ServerImport() = default;
    // True when the table never gave out a number; the table is then locked
    // so that none is given out before this import ends.
    virtual bool claimNumbering() = 0;
    // Starts the COPY, with the contacts' own IDs or with the server's.
    virtual void begin(bool keepIds) = 0;
    // One contact: its six fields (the ID only when kept) and its name key.
    virtual void add(const ContactValues& values, const QString& key) = 0;
    // After a failure of our own: the server drops the rows sent.
    virtual void abort() noexcept = 0;
    // Ends the COPY, sets the identity past `lastNumber` (when above 0) and
    // commits. Raises when the server refused the rows.
    virtual void finish(qint64 lastNumber) = 0;
};

class ServerTransfer {
public:
    virtual ~ServerTransfer() = default;

    // Connects to `server` and opens the import's transaction.
    virtual std::unique_ptr<ServerImport> startImport(const QString& server) const = 0;
    // Every contact in name order from one read-only snapshot: their number
    // first to `counted` (when given), then each one's six fields, ID first.
    virtual void readAll(const QString& server, const std::function<void(qint64)>& counted,
                         const std::function<void(const QByteArray (&)[6])>& row) const = 0;
    // ServerMaintenance.h's backup and check.
    virtual void backup(const QString& server, const QString& copy) const = 0;
    virtual CheckReport check(const QString& server) const = 0;
};

// The server module's part for contacts in and out; raises EngineError when
// the module cannot be loaded.
const ServerTransfer& serverTransfer();

} // namespace ardelo::io
