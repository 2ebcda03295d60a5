#pragma once

#include <QLocale>

class QCoreApplication;

namespace ardelo {

// The language of the texts Qt itself draws (context menus, file dialogs,
// standard buttons): the system's, except that a Portuguese or unset ("C")
// locale gets Brazilian Portuguese, the language of the program's own texts.
QLocale qtTextsLocale(const QLocale& system);

// Installs Qt's translation of its own texts ("qtbase") for `locale` from
// Qt's translations folder into `application`, which owns the translator.
// English, or a language Qt has no translation for, keeps Qt's built-in
// English texts; returns whether a translation was installed. The layout
// stays left to right whatever the language: the windows are designed so.
bool installQtTranslations(QCoreApplication& application, const QLocale& locale);

} // namespace ardelo
