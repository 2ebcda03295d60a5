#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ardelo {

namespace {

bool install(QCoreApplication& application, const QLocale& locale, const QString& name, const QString& folder)
{
    auto* const translator = new QTranslator(&application);
    const bool loaded = translator->load(locale, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(translator);
    if (!loaded)
        delete translator;
    return loaded;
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
