/*
 * Decides whether a book lies on a server or in a file, and opens the file kind read-only.
 * serverNamedBy() judges by the text itself or, for an existing file, by the link it may hold.
 * openBookForReading() checks the file before opening it, and the schema before handing the
 * connection over.
 */
#include "BookAccess.h"

#include "Error.h"
#include "PhoneBookFormat.h"
#include "ServerLink.h"
#include "Sqlite.h"
#include "pg/Pq.h"
#include "UserText.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace ardelo::io {

std::unique_ptr<sqlite::Connection> openBookForReading(const QString& path, const QString& label)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw EngineError(UserText::noSuchFile(label), SQLITE_CANTOPEN);
    if (!info.isFile())
        throw EngineError(UserText::notARegularFile(label), SQLITE_CANTOPEN);
    // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use it at once.
    auto connect = [&](const QString& name, int flags) {
        auto connection = std::make_unique<sqlite::Connection>(name, flags | SQLITE_OPEN_NOMUTEX, label);
        sqlite3_busy_timeout(connection->handle(), 2500);
        schema::verify(*connection, QStringLiteral("Table1"));
        return connection;
    };
    try {
        return connect(path, SQLITE_OPEN_READONLY);
    } catch (const EngineError& error) {
        // Extended codes keep the primary one in the low byte: SQLITE_READONLY_DIRECTORY, 1544,
        // becomes 8, SQLITE_READONLY.
        const int code = error.engineCode() & 0xff;
        if (code != SQLITE_CANTOPEN && code != SQLITE_READONLY && code != SQLITE_PERM)
            throw;
    }
    // Encoding keeps a '?' or '#' in the file name from ending the URI's path. An immutable file
    // is read without locks, hence only as a second try.
    const QString immutable = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?immutable=1");
    return connect(immutable, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

bool namesServer(const QString& target)
{
    return target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://"));
}

std::optional<QString> serverNamedBy(const QString& book)
{
    if (namesServer(book)) {
        if (pg::carriesPassword(book))
            throw pg::PgError(UserText::passwordInConnectionString(),
                              "28P01", EngineFault::Refused);
        return book;
    }
    if (!QFileInfo(book).isFile())
        return std::nullopt;
    try {
        sqlite::Connection probe(book, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, book);
        return serverlink::serverOf(probe);
    } catch (const EngineError&) {
        return std::nullopt;  // not a link: the file's own checks say what it is
    }
}

} // namespace ardelo::io
