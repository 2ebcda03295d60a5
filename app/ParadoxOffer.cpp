/*
 * Runs one start-up step in order: test the file, ask, convert, then show either the summary or
 * the error, with every box going through Application::messageBox.
 */
#include "ParadoxOffer.h"

#include "Application.h"
#include "engine/Error.h"
#include "engine/PhoneBooks.h"
#include "engine/UserText.h"
#include "transfer/ParadoxConversion.h"

#include <QDir>
#include <QFileInfo>

namespace ardelo {

bool offerParadoxConversion(Application& application, const QString& path, const QString& paradoxHelper)
{
    if (!isEarlierReleaseTable(path))
        return true;
    const QString name = QFileInfo(path).fileName();
    const QString question
        = UserText::tr("\"%1\" is a Paradox table from an earlier release of Ardelo. Convert it into a phone book now?\n\n"
                       "Its contacts are copied into a new phone book, which takes the name \"%1\"; the table itself is "
                       "kept, unchanged, under another name beside it.")
              .arg(name);
    // Anything but Yes counts as declining, including the NoButton of a box closed without a
    // choice.
    if (application.messageBox(question, QStringLiteral("Ardelo"), MessageBox::YesNo | MessageBox::Question)
        != MessageBox::Answer::Yes)
        return true;
    // Only an Error turns into a box and a false result; another exception type passes to the
    // caller.
    try {
        const io::ParadoxConversion done = io::convertParadoxTable(path, paradoxHelper);
        // Both values go into one arg() call, so a "%2" inside the summary text is not taken for a
        // placeholder.
        application.messageBox(UserText::tr("%1\nThe Paradox table was kept as \"%2\".")
                                   .arg(done.summary.text(), QDir::toNativeSeparators(QFileInfo(done.keptAs).fileName())),
                               QStringLiteral("Ardelo"), MessageBox::Information);
        return true;
    } catch (const Error& error) {
        application.messageBox(Application::reportText(error.message()), QStringLiteral("Ardelo"), MessageBox::Critical);
        return false;
    }
}

} // namespace ardelo
