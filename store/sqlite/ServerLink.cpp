/*
 * Recognises, reads and writes small SQLite files that hold a server's connection string. Reading
 * from a path first tests the raw header bytes, so SQLite opens only files that carry the mark;
 * the open connection then goes to the shared reader, which checks the mark again and fetches the
 * string. Writing puts mark, table and row into a newly created file in one transaction.
 */
#include "ServerLink.h"

#include "engine/Error.h"
#include "FileSystem.h"
#include "Sqlite.h"
#include "engine/ServerEngine.h"
#include "engine/UserText.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardelo::serverlink {

std::optional<QString> serverOfFile(const QString& path)
{
    // Only a regular file, opened without waiting (a named pipe would
    // block); the application id is the big-endian word at offset 68.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    QByteArray header(72, '\0');
    // A file shorter than 72 bytes, even an empty one, gives a short read and counts as no link.
    const bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && ::pread(fd, header.data(), std::size_t(header.size()), 0) == header.size();
    ::close(fd);
    if (!read || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return std::nullopt;
    const auto byte = [&](int at) { return quint32(quint8(header[at])); };
    // Bytes 41 72 4C 6B (hex) at 68 to 71 combine to 0x41724C6B; widening them unsigned keeps high
    // bytes from sign-extending.
    if (((byte(68) << 24) | (byte(69) << 16) | (byte(70) << 8) | byte(71)) != quint32(kApplicationId))
        return std::nullopt;
    try {
        sqlite::Connection connection(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, path);
        return serverOf(connection);
    } catch (const EngineError&) {
        return std::nullopt;
    }
}

std::optional<QString> serverOf(sqlite::Connection& connection)
{
    {
        sqlite::Query id = connection.query("PRAGMA application_id");
        if (!id.step() || id.integer(0) != kApplicationId)
            return std::nullopt;
    }
    sqlite::Query server = connection.query("SELECT Endereco FROM Servidor LIMIT 1");
    // A missing row, NULL and empty text all raise here; serverOfFile turns that into nothing.
    if (!server.step() || server.text(0).isEmpty())
        throw EngineError(UserText::tr("Cannot open file \"%1\": the link names no server").arg(connection.fileLabel()), EngineFault::Damaged);
    return server.text(0);
}

void createLink(const QString& path, const QString& conninfo)
{
    if (serverengine::get().carriesPassword(conninfo))
        throw EngineError(UserText::tr("Cannot create \"%1\". %2").arg(path, UserText::passwordInConnectionString()), EngineFault::Refused, EINVAL);
    ::close(files::createNewFile(path, 0644));
    // Starts after the file is created, so a failed creation never reaches the unlink. Unwinding
    // closes the connection before the file is removed.
    try {
        sqlite::Connection connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, path);
        // Must precede the transaction: SQLite refuses to change this setting inside one.
        connection.execute("PRAGMA synchronous=FULL");
        sqlite::Transaction transaction(connection);
        const QByteArray mark = "PRAGMA application_id = " + QByteArray::number(kApplicationId);
        connection.execute(mark.constData());
        connection.execute("CREATE TABLE Servidor (Endereco TEXT NOT NULL)");
        // An empty string would be bound as NULL, which NOT NULL rejects.
        connection.query("INSERT INTO Servidor (Endereco) VALUES (?1)").bind(1, conninfo).run();
        transaction.commit();
    } catch (...) {
        ::unlink(QFile::encodeName(path).constData());
        throw;
    }
}

} // namespace ardelo::serverlink
