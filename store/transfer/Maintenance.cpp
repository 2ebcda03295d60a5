#include "Maintenance.h"

#include "engine/ContactEngine.h"
#include "engine/Error.h"
#include "engine/PhoneBooks.h"
#include "engine/UserText.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace ardelo::io {

void backupPhoneBook(const QString& book, const QString& bookLabel, const QString& copy, ExistingCopy existing)
{
    struct stat taken {};
    if (::lstat(QFile::encodeName(copy).constData(), &taken) != 0) {
        // A link's own file holds only the server's address: what is worth
        // a copy is the phone book it opens, and that is what opens here.
        openPhoneBook(book, bookLabel, BookUse::Read)->copyTo(copy);
        return;
    }
    if (existing == ExistingCopy::Refused)
        throw EngineError(UserText::nameTaken(copy, S_ISDIR(taken.st_mode)), EngineFault::Refused, EEXIST);
    ReplacedBook replaced(copy, namesServer(book) ? QString() : book);
    openPhoneBook(book, bookLabel, BookUse::Read)->copyTo(replaced.stagingPath());
    replaced.replace();
}

CheckReport checkPhoneBook(const QString& book, const QString& bookLabel)
{
    std::unique_ptr<ContactEngine> engine;
    try {
        engine = openPhoneBook(book, bookLabel, BookUse::Check);
    } catch (const DatabaseError& error) {
        CheckReport report;
        report.problems.append(error.message());
        return report;
    } catch (const EngineError& error) {
        // What cannot be opened at all, or is held by another computer, is
        // no finding about the phone book.
        if (error.fault() == EngineFault::Unreachable || error.fault() == EngineFault::Busy
            || error.fault() == EngineFault::Gone || error.fault() == EngineFault::Refused)
            throw;
        CheckReport report;
        report.problems.append(error.message());
        return report;
    }
    return engine->check();
}

} // namespace ardelo::io
