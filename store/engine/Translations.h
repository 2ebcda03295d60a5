#pragma once

#include <QLocale>

class QCoreApplication;

namespace ardelo {

// The language of the texts: the system's, except that a Portuguese or unset
// ("C") locale gets Brazilian Portuguese, the language the program speaks to
// its users. The same rule holds for the program's own texts and for the
// texts Qt itself draws (context menus, file dialogs, standard buttons).
QLocale textsLocale(const QLocale& system);

// Installs into `application` (which owns the translators) Qt's translation
// of its own texts ("qtbase", from Qt's translations folder) and the
// program's (built in) for `locale`. A language without a translation keeps
// the English texts. Returns whether the program's translation was
// installed.
bool installTranslations(QCoreApplication& application, const QLocale& locale);

} // namespace ardelo
