#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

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

} // namespace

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
