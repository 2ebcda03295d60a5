/*
 * Puts the result of a phone book check into words. Row faults become entries in a list of
 * problems; an empty list reads as sound, any entry as damaged. Row faults must therefore be
 * appended to the report's list before its text is asked for.
 */
#include "BookCheck.h"

#include "UserText.h"

namespace ardelo {

QString CheckReport::text(const QString& bookLabel) const
{
    // Waiting keys and a missing order index are no damage: they lengthen a sound verdict and are
    // left out of a damaged one.
    if (sound()) {
        QString verdict = contacts == 0 ? UserText::tr("%1: sound, no contacts.").arg(bookLabel)
                                        : UserText::tr("%1: sound, contacts: %Ln.", nullptr, UserText::numerus(contacts)).arg(bookLabel);
        if (awaitingKeys > 0)
            verdict += UserText::tr(" Contacts written by another program, whose name key Ardelo will make again: %Ln.", nullptr,
                                    UserText::numerus(awaitingKeys));
        if (orderIndexMissing)
            verdict += UserText::tr(" The index of the name order will be made again when Ardelo opens the phone book for writing.");
        return verdict;
    }
    return UserText::tr("%1: damaged: %2").arg(bookLabel, problems.join(QStringLiteral("; ")));
}

void RowFaults::appendTo(QStringList& problems) const
{
    // Kinds counted zero add nothing: idsRepeated 2 and wrongKeys 1 append two entries, in that
    // order.
    if (idsOutOfRange > 0)
        problems.append(UserText::tr("contacts with a number (ID) out of range: %Ln", nullptr, UserText::numerus(idsOutOfRange)));
    if (idsRepeated > 0)
        problems.append(UserText::tr("contacts with a repeated number (ID): %Ln", nullptr, UserText::numerus(idsRepeated)));
    if (withoutName > 0)
        problems.append(UserText::tr("contacts without a name: %Ln", nullptr, UserText::numerus(withoutName)));
    if (wrongKeys > 0)
        problems.append(UserText::tr("contacts with a wrong name key (NomeChave): %Ln", nullptr, UserText::numerus(wrongKeys)));
}

} // namespace ardelo
