/*
 * Chooses the locale for Qt's own texts and, separately, loads the qtbase catalogue of a given
 * locale into the application.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ardelo {

QLocale qtTextsLocale(const QLocale& system)
{
    // For example, pt_PT becomes pt_BR, while de_DE passes through unchanged.
    if (system.language() == QLocale::C || system.language() == QLocale::Portuguese)
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    return system;
}

bool installQtTranslations(QCoreApplication& application, const QLocale& locale)
{
    auto* const translator = new QTranslator(&application);
    const bool loaded = translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(translator);
    // Its parent would otherwise keep the unused translator alive until the application object is
    // destroyed.
    if (!loaded)
        delete translator;
    // A right-to-left translation would mirror every window.
    if (auto* const gui = qobject_cast<QGuiApplication*>(&application))
        gui->setLayoutDirection(Qt::LeftToRight);
    return loaded;
}

} // namespace ardelo
