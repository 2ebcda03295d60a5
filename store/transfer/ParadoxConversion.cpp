#include "ParadoxConversion.h"

#include "engine/EngineFault.h"
#include "engine/Error.h"
#include "engine/PhoneBooks.h"
#include "engine/UserText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ardelo::io {

namespace {

// "banco-paradox.db", then "banco-paradox-2.db" ...: the first name not
// taken in `folder`.
QString freeName(const QDir& folder, const QString& stem)
{
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stem + QStringLiteral(".db") : QStringLiteral("%1-%2.db").arg(stem).arg(n);
        if (!QFileInfo::exists(folder.filePath(name)))
            return folder.filePath(name);
    }
}

QString systemText(int error)
{
    return UserText::systemError(error);
}

[[noreturn]] void cannotKeep(const QString& path, const QString& keptAs, int error)
{
    throw EngineError(UserText::tr("Cannot convert \"%1\": the table cannot be kept as \"%2\" (%3)")
                          .arg(path, keptAs, systemText(error)),
                      EngineFault::Other, error);
}

// Gives the table a second name, `keptAs`: a hard link, or where the file
// system has none (a FAT drive) a rename that never replaces a file. Returns
// whether the table is still at `path` too.
bool keepAside(const QString& path, const QString& keptAs)
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(keptAs);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    if (errno == EEXIST)
        cannotKeep(path, keptAs, errno);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        cannotKeep(path, keptAs, errno);
    // A file system without the no-replace rename: the name was free a
    // moment ago, and is looked at once more just before.
    if (QFileInfo::exists(keptAs))
        cannotKeep(path, keptAs, EEXIST);
    if (::rename(from.constData(), to.constData()) != 0)
        cannotKeep(path, keptAs, errno);
    return false;
}

} // namespace

ParadoxConversion convertParadoxTable(const QString& path, const QString& paradoxHelper)
{
    const QFileInfo table(path);
    const QDir folder = table.absoluteDir();
    const QString stem = table.completeBaseName();
    const QString fresh = freeName(folder, stem + QStringLiteral("-convertido"));

    ParadoxConversion conversion;
    createBook(fresh);
    try {
        conversion.summary = Importer(fresh, QFileInfo(fresh).fileName(), paradoxHelper).run({path});
        conversion.keptAs = freeName(folder, stem + QStringLiteral("-paradox"));
        const bool stillAtPath = keepAside(path, conversion.keptAs);
        if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
            const int error = errno;
            // Back as it was: the table under its own name only.
            if (stillAtPath)
                ::unlink(QFile::encodeName(conversion.keptAs).constData());
            else
                ::rename(QFile::encodeName(conversion.keptAs).constData(), QFile::encodeName(path).constData());
            throw EngineError(UserText::tr("Cannot convert \"%1\": the new phone book cannot take its name (%2)")
                                  .arg(path, systemText(error)),
                              EngineFault::Other, error);
        }
    } catch (...) {
        removeBookFile(fresh);
        throw;
    }
    syncToDisk(folder.path());
    return conversion;
}

} // namespace ardelo::io
