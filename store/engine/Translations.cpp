#include "Translations.h"

#include "UserText.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cerrno>
#include <cstring>

namespace ardelo {

namespace {

// The user's languages are tried in their order of preference up to the
// first English one: English is what the texts are written in, so a user who
// puts it first (LANGUAGE=en_GB:pt) reads English, not the next language that
// happens to have a translation.
bool install(QCoreApplication& application, const QLocale& locale, const QString& name, const QString& folder)
{
    for (const QString& language : locale.uiLanguages()) {
        const QLocale choice(language);
        if (choice.language() == QLocale::English)
            return false;
        auto* const translator = new QTranslator(&application);
        if (translator->load(choice, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}

// The C library's English for each cause (glibc's words, so that English
// reads as before); null for a cause left to the library.
const char* englishOf(int error)
{
    switch (error) {
    case ENOENT: return QT_TRANSLATE_NOOP("Ardelo", "No such file or directory");
    case EACCES: return QT_TRANSLATE_NOOP("Ardelo", "Permission denied");
    case EPERM: return QT_TRANSLATE_NOOP("Ardelo", "Operation not permitted");
    case EROFS: return QT_TRANSLATE_NOOP("Ardelo", "Read-only file system");
    case ENOSPC: return QT_TRANSLATE_NOOP("Ardelo", "No space left on device");
    case EDQUOT: return QT_TRANSLATE_NOOP("Ardelo", "Disk quota exceeded");
    case EFBIG: return QT_TRANSLATE_NOOP("Ardelo", "File too large");
    case EIO: return QT_TRANSLATE_NOOP("Ardelo", "Input/output error");
    case ENOTDIR: return QT_TRANSLATE_NOOP("Ardelo", "Not a directory");
    case EISDIR: return QT_TRANSLATE_NOOP("Ardelo", "Is a directory");
    case ELOOP: return QT_TRANSLATE_NOOP("Ardelo", "Too many levels of symbolic links");
    case ENAMETOOLONG: return QT_TRANSLATE_NOOP("Ardelo", "File name too long");
    case EMFILE: return QT_TRANSLATE_NOOP("Ardelo", "Too many open files");
    case ENFILE: return QT_TRANSLATE_NOOP("Ardelo", "Too many open files in system");
    case ENOMEM: return QT_TRANSLATE_NOOP("Ardelo", "Cannot allocate memory");
    case EBUSY: return QT_TRANSLATE_NOOP("Ardelo", "Device or resource busy");
    case EEXIST: return QT_TRANSLATE_NOOP("Ardelo", "File exists");
    case ENOTCONN: return QT_TRANSLATE_NOOP("Ardelo", "Transport endpoint is not connected");
    case ESTALE: return QT_TRANSLATE_NOOP("Ardelo", "Stale file handle");
    case ENOTSUP: return QT_TRANSLATE_NOOP("Ardelo", "Operation not supported");
    default: return nullptr;
    }
}

} // namespace

QString UserText::systemError(int error)
{
    const QString own = QString::fromLocal8Bit(std::strerror(error));
    const char* const english = englishOf(error);
    if (english == nullptr)
        return own;
    const QString translated = tr(english);
    // No translation of ours (a language other than Portuguese): the
    // library's own words, in the user's language where it has them.
    return translated == QLatin1String(english) ? own : translated;
}

QLocale textsLocale(const QLocale& system)
{
    if (system.language() == QLocale::C || system.language() == QLocale::Portuguese)
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    return system;
}

bool installTranslations(QCoreApplication& application, const QLocale& locale)
{
    install(application, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Built into the program (translations/CMakeLists.txt).
    return install(application, locale, QStringLiteral("ardelo"), QStringLiteral(":/i18n"));
}

} // namespace ardelo
