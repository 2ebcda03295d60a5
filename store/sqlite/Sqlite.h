#pragma once

// Thin RAII layer over the SQLite C API used by the store: a connection with
// its own cache of prepared statements, statements that reset themselves
// after use (so no read transaction stays open) and IMMEDIATE transactions
// that roll back unless committed.

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ardelo::sqlite {

// Builds the EngineError for result code `rc` on `db` (extended code kept),
// naming `fileLabel` (the file as the user gave it) in the message.
[[noreturn]] void raise(sqlite3* db, int rc, const QString& fileLabel);

class Connection;

// One use of a prepared statement. Binds, steps, reads columns; resets the
// statement and clears its bindings when destroyed.
class Query {
public:
    Query(Connection& connection, sqlite3_stmt* statement);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Parameters are numbered from 1. A null QString binds NULL; an empty one
    // binds NULL too (an empty text is no value in this store).
    Query& bind(int index, const QString& text);
    Query& bindText(int index, const QByteArray& utf8);  // always TEXT, even empty
    Query& bind(int index, qint64 value);

    // Steps once. Returns true when a row is ready, false when done; raises
    // EngineError on any failure.
    bool step();
    // Runs to completion (for statements that return no rows).
    void run();

    QString text(int column) const;     // "" for NULL
    QByteArray utf8(int column) const;  // raw bytes, empty for NULL
    bool isNull(int column) const;
    qint64 integer(int column) const;

private:
    Connection& m_connection;
    sqlite3_stmt* m_statement;
};

class Connection {
public:
    // Opens `path` with `flags` (SQLITE_OPEN_*). Raises EngineError (and
    // holds nothing) when SQLite refuses.
    Connection(const QString& path, int flags, const QString& fileLabel);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    const QString& fileLabel() const { return m_fileLabel; }

    // The cached statement for `sql` (kept for the connection's life),
    // ready to bind. Raises on a bad statement.
    Query query(const char* sql);
    // Runs one or more statements without results.
    void execute(const char* sql);

    bool isReadOnly() const;
    // True when the path it was opened with no longer names the open file
    // (renamed over or removed by another program).
    bool hasMoved() const;
    // For a connection that reads without SQLite's locks: when a read finds
    // the file damaged and `changedSinceOpening` says another program
    // changed it meanwhile, the error says so instead.
    void watchForChanges(std::function<bool()> changedSinceOpening);
    qint64 lastInsertId() const;
    int changes() const;

    [[noreturn]] void raise(int rc) const;

private:
    sqlite3* m_db = nullptr;
    QString m_fileLabel;
    std::function<bool()> m_changedSinceOpening;
    // Keyed by the statement's text: the same statement from two places is
    // prepared once, and a text built at run time is never mistaken for
    // another that once lay at its address.
    std::map<std::string, sqlite3_stmt*, std::less<>> m_statements;
};

// BEGIN IMMEDIATE at construction; ROLLBACK in the destructor unless
// commit() succeeded. The destructor never throws.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& m_connection;
    bool m_open = false;
};

// One read snapshot for several statements: BEGIN DEFERRED at construction
// (nothing when a transaction is open already), COMMIT in the destructor,
// which never throws. Each statement on its own would take and drop SQLite's
// file locks again. Never write inside one: BEGIN IMMEDIATE would fail.
class ReadTransaction {
public:
    explicit ReadTransaction(Connection& connection);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Connection& m_connection;
    bool m_began = false;
};

} // namespace ardelo::sqlite
