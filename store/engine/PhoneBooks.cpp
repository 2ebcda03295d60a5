#include "PhoneBooks.h"

#include "ContactEngine.h"
#include "Error.h"
#include "sqlite/EarlierRelease.h"
#include "sqlite/FileSystem.h"
#include "sqlite/PhoneBookFile.h"
#include "sqlite/ReplacedFile.h"
#include "sqlite/Schema.h"
#include "ServerEngine.h"
#include "sqlite/ServerLink.h"
#include "sqlite/SqliteEngine.h"
#include "UserText.h"

#include <QDir>

namespace ardelo {

namespace {

// A string with a secret (a password, the client key's passphrase) is
// refused before anything is made or shown; so is a connection string that
// cannot be read, and key=value pairs given where a file was meant.
void refusePassword(const QString& target)
{
    const bool server = namesServer(target);
    if (!server && !target.contains(QLatin1Char('=')))
        return;
    // Only the server's engine reads connection strings: without its
    // module, a name that may hold key=value pairs is refused too, as it
    // cannot be told free of a secret.
    serverengine::get().refuseSecrets(target, server);
}

// The one choice of the server's engine: the module's, loaded now.
std::unique_ptr<ContactEngine> serverEngine(const QString& conninfo, const QString& tableObject, BookUse use)
{
    return serverengine::get().open(conninfo, tableObject, use);
}

} // namespace

bool namesServer(const QString& target)
{
    return target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://"));
}

std::unique_ptr<ContactEngine> openPhoneBook(const QString& book, const QString& label, BookUse use, const QString& tableObject)
{
    if (namesServer(book)) {
        refusePassword(book);
        return serverEngine(book, tableObject, use);
    }
    const QString path = QDir::current().absoluteFilePath(book);
    rejectParadoxTable(path, label);
    // A link is only read: never marked in use nor opened for writing.
    if (const std::optional<QString> server = serverlink::serverOfFile(path))
        return serverEngine(*server, tableObject, use);
    const PhoneBookFile::Access access =
        use == BookUse::Edit || use == BookUse::Import ? PhoneBookFile::Access::Write : PhoneBookFile::Access::Read;
    auto file = std::make_unique<PhoneBookFile>(path, label, tableObject, access,
                                                use == BookUse::Edit ? PhoneBookFile::Reads::Mapped : PhoneBookFile::Reads::Cached);
    if (const std::optional<QString> server = file->linkedServer()) {
        file.reset();
        return serverEngine(*server, tableObject, use);
    }
    return std::make_unique<SqliteEngine>(std::move(file), tableObject);
}

CreatedBook createBook(const QString& target)
{
    refusePassword(target);
    if (namesServer(target)) {
        serverengine::get().createPhoneBook(target);
        return CreatedBook{true, true};
    }
    return CreatedBook{false, schema::createPhoneBook(target).ownerOnly};
}

void createLinkTo(const QString& conninfo, const QString& path)
{
    refusePassword(conninfo);
    // A database that could not hold every name is refused before anything
    // is written.
    serverengine::get().requireUtf8Database(conninfo);
    serverlink::createLink(path, conninfo);
}

BookInTheMaking::BookInTheMaking(const QString& path)
    : m_file(std::make_unique<files::FileInTheMaking>(path))
{
    schema::createPhoneBookIn(m_file->temporaryPath(), path);
}

BookInTheMaking::~BookInTheMaking() = default;

const QString& BookInTheMaking::temporaryPath() const
{
    return m_file->temporaryPath();
}

void BookInTheMaking::putInPlace()
{
    m_file->putInPlace();
}

ReplacedBook::ReplacedBook(const QString& path, const QString& source)
    : m_file(std::make_unique<files::ReplacedFile>(path, source))
{
}

ReplacedBook::~ReplacedBook() = default;

const QString& ReplacedBook::stagingPath() const
{
    return m_file->stagingPath();
}

void ReplacedBook::replace()
{
    m_file->replace();
}

bool isEarlierReleaseTable(const QString& path)
{
    return isParadoxTable(path);
}

bool looksLikeEarlierReleaseTable(const QByteArray& head)
{
    return looksLikeParadoxTable(head);
}

void removeBookFile(const QString& path)
{
    files::removeWithJournals(path);
}

void syncToDisk(const QString& path)
{
    files::syncToDisk(path);
}

} // namespace ardelo
