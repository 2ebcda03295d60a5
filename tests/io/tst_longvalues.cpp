// Values longer than their field: phones keep every digit, e-mails are
// never cut into another address, and the summary names who lost what.
#include "IoHelpers.h"

#include "transfer/Importer.h"
#include "transfer/ValueFit.h"

#include <gtest/gtest.h>

using namespace ardelo;
using namespace ardelo::test;

namespace {

// One value, the text that must be stored for it and what the fitting must report.
struct FitCase {
    const char* name;
    io::ValueKind kind;
    QString value;
    QString stored;
    io::FitOutcome outcome;
};

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, KeepsWhatMatters)
{
    const FitCase& c = GetParam();
    // The sizes of the phone book's own fields: 15 for phones, 60 for names and e-mails.
    const int size = c.kind == io::ValueKind::Phone ? 15 : 60;
    const io::FittedValue fitted = io::fitValue(c.value, c.kind, size);
    EXPECT_EQ(fitted.value, c.stored);
    EXPECT_EQ(fitted.outcome, c.outcome);
}

// 50 letters and the 15 characters of the domain make 65, five over the field. Cut to 60 it would
// end in "@example.c", an address of another domain.
const QString kLongEmail = QString(50, QLatin1Char('a')) + QStringLiteral("@example.com.br");

// A phone is touched only when it is too long: "(11) 3333-4444" has 14 characters and stays as
// typed, while "+55 11 91234-5678" has 17 and shrinks to 14. If 17 digits remain, the first 15 are
// kept and the outcome is Cut. In the name, 𝄞 takes two UTF-16 units but counts as one, so 58 + 𝄞
// + é is exactly 60.
INSTANTIATE_TEST_SUITE_P(Values, Fit, ::testing::Values(
    FitCase{"phone_that_fits_is_left_as_typed", io::ValueKind::Phone, "(11) 3333-4444", "(11) 3333-4444", io::FitOutcome::Kept},
    FitCase{"phone_loses_spacing_and_keeps_plus", io::ValueKind::Phone, "+55 11 91234-5678", "+5511912345678", io::FitOutcome::Compacted},
    FitCase{"outlook_numbers_stay_apart", io::ValueKind::Phone, "+49 (0611) 1234-567", "+4906111234567", io::FitOutcome::Compacted},
    FitCase{"plus_only_at_the_start_is_kept", io::ValueKind::Phone, " +1 (555) 010-9999 ", "+15550109999", io::FitOutcome::Compacted},
    FitCase{"exactly_fifteen_code_points_fits", io::ValueKind::Phone, "123456789012345", "123456789012345", io::FitOutcome::Kept},
    FitCase{"too_many_digits_are_cut", io::ValueKind::Phone, "0055 11 91234 5678 99", "005511912345678", io::FitOutcome::Cut},
    FitCase{"email_that_fits_is_kept", io::ValueKind::Email, "ana@example.com", "ana@example.com", io::FitOutcome::Kept},
    FitCase{"long_email_is_left_out_never_cut", io::ValueKind::Email, kLongEmail, "", io::FitOutcome::LeftOut},
    FitCase{"long_name_is_cut_by_code_points", io::ValueKind::Text, QString(58, QLatin1Char('x')) + QStringLiteral("𝄞éé"),
            QString(58, QLatin1Char('x')) + QStringLiteral("𝄞é"), io::FitOutcome::Cut}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(LongValues, TheSummaryNamesTheContactsAndFieldsAffected)
{
    Workspace workspace;
    const QString book = workspace.book();
    QByteArray csv = "Name,Mobile Phone,Business Phone,E-mail Address\r\n"
                     "Ana Lima,+55 11 91234-5678,,ana@example.com\r\n"
                     "Bruno Dias,,0055 11 3333 4444 55," + kLongEmail.toUtf8() + "\r\n";
    // One more row than the summary names. With Bruno that makes kLossesNamed + 2 contacts with
    // losses, so the closing "and 2 more" is reached.
    for (int i = 0; i < io::ImportSummary::kLossesNamed + 1; ++i)
        csv += "Contato " + QByteArray::number(i) + ",,," + kLongEmail.toUtf8() + "\r\n";
    const QString file = workspace.write(QStringLiteral("outlook.csv"), csv);

    const io::ImportSummary summary = io::Importer(book, QStringLiteral("banco.db"), QString()).run({file});

    // Ana and Bruno sort before every "Contato", so the first two are enough.
    EXPECT_EQ(contactsOf(book).mid(0, 2),
              QList<Contact>({{"Ana Lima", "", "", "+5511912345678", "ana@example.com"},
                              {"Bruno Dias", "", "005511333344445", "", ""}}));
    // Bruno lost part of a phone and his whole e-mail but counts once.
    EXPECT_EQ(summary.cut, 2 + io::ImportSummary::kLossesNamed);
    // Only Ana: Bruno's phone lost its sixteenth digit, so it counts as cut instead.
    EXPECT_EQ(summary.compacted, 1);
    EXPECT_EQ(summary.text(),
              QStringLiteral("Contacts imported: 8.\n"
                             "Phones stripped of spaces and punctuation to fit their fields (every digit kept): 1.\n"
                             "Contacts with values that did not fit the fields: 7:\n"
                             "  Bruno Dias (line 3): Telefone Comercial cut, Email not stored.\n"
                             "  Contato 0 (line 4): Email not stored.\n"
                             "  Contato 1 (line 5): Email not stored.\n"
                             "  Contato 2 (line 6): Email not stored.\n"
                             "  Contato 3 (line 7): Email not stored.\n"
                             "  and 2 more."));
}

} // namespace
