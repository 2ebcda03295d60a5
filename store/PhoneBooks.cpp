/*
 * Picks the engine for a phone book from the text that names it. A PostgreSQL address leads to a
 * server engine; other text is a file path, and a file that proves to be a link leads to the
 * server it names. Creation makes the same split between server and file. Callers get a
 * ContactEngine and need not know which kind it is.
 */
#include "PhoneBooks.h"

#include "ContactEngine.h"
#include "EarlierRelease.h"
#include "Error.h"
#include "PhoneBookFile.h"
#include "Schema.h"
#include "ServerLink.h"
#include "SqliteEngine.h"
#include "pg/PgContactStore.h"
#include "pg/PgSchema.h"
#include "pg/Pq.h"
#include "UserText.h"

#include <QDir>

namespace ardelo {

namespace {

void refusePassword(const QString& conninfo)
{
    if (pg::carriesPassword(conninfo))
        throw pg::PgError(UserText::passwordInConnectionString(),
                          "28P01", EngineFault::Refused);
}

// The one choice of the server's engine.
std::unique_ptr<ContactEngine> serverEngine(const QString& conninfo, const QString& tableObject, BookUse use)
{
    return std::make_unique<pg::PgContactStore>(conninfo, tableObject,
                                                use == BookUse::Check ? pg::PgContactStore::Opening::Unchecked
                                                                      : pg::PgContactStore::Opening::Checked);
}

} // namespace

bool namesServer(const QString& target)
{
    // The match is case-sensitive and needs the scheme: text such as "host=db dbname=book" is
    // taken for a file path.
    return target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://"));
}

std::unique_ptr<ContactEngine> openPhoneBook(const QString& book, const QString& label, BookUse use, const QString& tableObject)
{
    if (namesServer(book)) {
        refusePassword(book);
        return serverEngine(book, tableObject, use);
    }
    // Made absolute once, so that the tests below and the opening all work on the same path.
    const QString path = QDir::current().absoluteFilePath(book);
    rejectParadoxTable(path, label);
    // A link is only read: never marked in use nor opened for writing.
    if (const std::optional<QString> server = serverlink::serverOfFile(path))
        return serverEngine(*server, tableObject, use);
    // Uses not listed here get Read, and so would a new BookUse value until it is added.
    const PhoneBookFile::Access access =
        use == BookUse::Edit || use == BookUse::Import ? PhoneBookFile::Access::Write : PhoneBookFile::Access::Read;
    auto file = std::make_unique<PhoneBookFile>(path, label, tableObject, access);
    // The opened file can still turn out to be a link. The address is held in its own variable, so
    // it outlives the file, which is destroyed before the server engine is built.
    if (const std::optional<QString> server = file->linkedServer()) {
        file.reset();
        return serverEngine(*server, tableObject, use);
    }
    return std::make_unique<SqliteEngine>(std::move(file), tableObject);
}

CreatedBook createBook(const QString& target)
{
    if (namesServer(target)) {
        refusePassword(target);
        pg::createPhoneBook(target);
        return CreatedBook{true, true};
    }
    return CreatedBook{false, schema::createPhoneBook(target).ownerOnly};
}

void createLinkTo(const QString& conninfo, const QString& path)
{
    serverlink::createLink(path, conninfo);
}

} // namespace ardelo
