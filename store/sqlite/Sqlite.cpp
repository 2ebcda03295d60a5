#include "Sqlite.h"

#include "engine/Error.h"
#include "SqliteError.h"
#include "engine/UserText.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace ardelo::sqlite {

namespace {

QString describe(int rc, const char* engineText, const QString& fileLabel, int systemError = 0)
{
    const QString file = QStringLiteral("\"%1\"").arg(fileLabel);
    QString detail = QString::fromUtf8(engineText != nullptr ? engineText : sqlite3_errstr(rc));
    // SQLite's own text does not say why a file could not be opened or
    // read ("unable to open database file"); the system's error does.
    const int primary = rc & 0xff;
    if (systemError != 0 && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_PERM))
        detail += QStringLiteral(": ") + UserText::systemError(systemError);
    // A disk that fills up while SQLite makes or grows its log or index is
    // reported as an I/O error; the system's cause says it is only full.
    if (primary == SQLITE_IOERR && (systemError == ENOSPC || systemError == EDQUOT))
        return UserText::tr("Cannot write to %1: the disk is full (%2)").arg(file, detail);
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return UserText::tr("The file %1 is in use by another program; try again (%2)").arg(file, detail);
    case SQLITE_NOTADB:
        return UserText::tr("Cannot open file %1: it is not a database (%2)").arg(file, detail);
    case SQLITE_CORRUPT:
        return UserText::tr("The file %1 is damaged (%2)").arg(file, detail);
    case SQLITE_FULL:
        return UserText::tr("Cannot write to %1: the disk is full (%2)").arg(file, detail);
    case SQLITE_READONLY:
        return UserText::tr("Cannot write to %1: it is read-only (%2)").arg(file, detail);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return UserText::tr("Cannot open file %1 (%2)").arg(file, detail);
    case SQLITE_IOERR:
        return UserText::tr("Input/output error on %1 (%2)").arg(file, detail);
    default:
        return UserText::tr("Database error on %1: %2").arg(file, detail);
    }
}

} // namespace

void raise(sqlite3* db, int rc, const QString& fileLabel)
{
    const int extended = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    const char* text = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
    // sqlite3_errmsg may describe a later call; trust it only when the codes agree.
    if (db != nullptr && (extended & 0xff) != (rc & 0xff))
        text = nullptr;
    throw SqliteError(describe(rc, text, fileLabel, systemError), (extended & 0xff) == (rc & 0xff) ? extended : rc,
                      systemError);
}

// --- Query ---------------------------------------------------------------

Query::Query(Connection& connection, sqlite3_stmt* statement)
    : m_connection(connection)
    , m_statement(statement)
{
}

Query::~Query()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

Query& Query::bind(int index, const QString& text)
{
    int rc;
    if (text.isEmpty()) {
        rc = sqlite3_bind_null(m_statement, index);
    } else {
        const QByteArray utf8 = text.toUtf8();
        rc = sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        m_connection.raise(rc);
    return *this;
}

Query& Query::bindText(int index, const QByteArray& utf8)
{
    const int rc = sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        m_connection.raise(rc);
    return *this;
}

Query& Query::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_statement, index, value);
    if (rc != SQLITE_OK)
        m_connection.raise(rc);
    return *this;
}

bool Query::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_connection.raise(rc);
}

void Query::run()
{
    while (step()) {
    }
}

QString Query::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (bytes == nullptr)
        return QString();
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArray Query::utf8(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (bytes == nullptr)
        return QByteArray();
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}

bool Query::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 Query::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

// --- Connection ----------------------------------------------------------

Connection::Connection(const QString& path, int flags, const QString& fileLabel)
    : m_fileLabel(fileLabel)
{
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int extended = m_db != nullptr ? sqlite3_extended_errcode(m_db) : rc;
        const int systemError = m_db != nullptr ? sqlite3_system_errno(m_db) : 0;
        const QString message = describe(rc, m_db != nullptr ? sqlite3_errmsg(m_db) : nullptr, fileLabel, systemError);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteError(message, extended, systemError);
    }
    sqlite3_extended_result_codes(m_db, 1);
}

Connection::~Connection()
{
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

Query Connection::query(const char* sql)
{
    auto found = m_statements.find(std::string_view(sql));
    if (found == m_statements.end()) {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK)
            raise(rc);
        found = m_statements.emplace(std::string(sql), statement).first;
    }
    return Query(*this, found->second);
}

void Connection::execute(const char* sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
}

bool Connection::isReadOnly() const
{
    return sqlite3_db_readonly(m_db, "main") == 1;
}

qint64 Connection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}

bool Connection::hasMoved() const
{
    int moved = 0;
    // Fails only for VFSes that cannot tell; then the file counts as in place.
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        return false;
    return moved != 0;
}

void Connection::watchForChanges(std::function<bool()> changedSinceOpening)
{
    m_changedSinceOpening = std::move(changedSinceOpening);
}

void Connection::raise(int rc) const
{
    // A file read without SQLite's locks (immutable) that another program
    // changed meanwhile can read as damaged: say what really happened.
    if ((rc & 0xff) == SQLITE_CORRUPT && m_changedSinceOpening && m_changedSinceOpening())
        throw SqliteError(UserText::tr("The file \"%1\" was changed by another program while it was being read; "
                                         "it is open for reading only: open it again to see the changes")
                              .arg(m_fileLabel),
                          SQLITE_BUSY_SNAPSHOT);
    sqlite::raise(m_db, rc, m_fileLabel);
}

// --- Transaction ---------------------------------------------------------

Transaction::Transaction(Connection& connection)
    : m_connection(connection)
{
    m_connection.query("BEGIN IMMEDIATE").run();
    m_open = true;
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    // Never throws: a failed rollback leaves SQLite to roll back on its own
    // (it does so when the statement failed or the connection closes).
    if (!sqlite3_get_autocommit(m_connection.handle()))
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    m_connection.query("COMMIT").run();
    m_open = false;
}

// --- ReadTransaction -----------------------------------------------------

ReadTransaction::ReadTransaction(Connection& connection)
    : m_connection(connection)
{
    if (!sqlite3_get_autocommit(m_connection.handle()))
        return;  // inside a transaction already: its snapshot serves
    m_connection.query("BEGIN DEFERRED").run();
    m_began = true;
}

ReadTransaction::~ReadTransaction()
{
    if (!m_began || sqlite3_get_autocommit(m_connection.handle()))
        return;
    // Ending a transaction that only read cannot fail for want of a lock;
    // should it fail anyway, roll back so that no snapshot stays held.
    try {
        m_connection.query("COMMIT").run();
    } catch (...) {
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace ardelo::sqlite
