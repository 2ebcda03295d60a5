// The search box: every keystroke settles the pending contact and moves to
// the first contact whose name begins with the text, letter case and
// accents ignored.
#include "MainWindowFixture.h"

#include <gtest/gtest.h>

#include <string>

using ardelo::RecordState;
using ardelo::test::kRequiredName;
using ardelo::test::MainWindowTest;

namespace {

// In name order: Alberto, Ana, Ana%Maria, Bruno, Bruno Alves, Bruno_Filho,
// Carla, Érica, erica, joão, José.
const QStringList kNames{QStringLiteral("Ana"),         QStringLiteral("Alberto"),   QStringLiteral("Bruno"),
                         QStringLiteral("Érica"),       QStringLiteral("erica"),     QStringLiteral("José"),
                         QStringLiteral("joão"),        QStringLiteral("Carla"),     QStringLiteral("Ana%Maria"),
                         QStringLiteral("Bruno_Filho"), QStringLiteral("Bruno Alves")};

// Gives the search tests one way to type into the box and one way to check which contact is
// current. A second call of search goes on from the text the first one left, so "zz" and then two
// Backspaces empties the box.
class Search : public MainWindowTest {
protected:
    // Types into the search box one key at a time; '\b' is Backspace.
    void search(const QString& keys)
    {
        QLineEdit* const edit = form->searchEdit();
        // The click comes only when the focus is elsewhere, for instance after an error moved it
        // to the name box.
        if (focused() != edit)
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
        // The click lands near the left edge, so End puts the cursor behind the text; without it a
        // later letter could go in front of the earlier ones.
        QTest::keyClick(edit, Qt::Key_End);
        for (const QChar key : keys) {
            if (key == QLatin1Char('\b'))
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                typeText(edit, QString(key));
            // Runs after each key rather than once after the last, so the tests see the outcome of
            // single keystrokes, such as one error per key.
            ardelo::test::flushReports();
        }
    }

    // The contact the boxes and the list's current row show.
    void expectCurrent(const QString& name)
    {
        EXPECT_EQ(currentName(), name);
        EXPECT_EQ(box(2)->text(), name);
        // Guards row() below from an index of -1. A failed ASSERT leaves only this helper; the
        // calling test goes on.
        ASSERT_GE(table().currentRow(), 0);
        EXPECT_EQ(table().row(table().currentRow()).nome, name);
    }
};

// What the box holds after typing `keys` ('\b' deleting the last character).
QString textAfter(const QString& keys)
{
    QString text;
    for (const QChar key : keys) {
        // chop on an empty text leaves it empty, just as Backspace does in an empty box.
        if (key == QLatin1Char('\b'))
            text.chop(1);
        else
            text += key;
    }
    return text;
}

// The label becomes part of the test's name, so it must be unique and hold only letters and
// digits. The other two are UTF-8, and found is the contact current at the end, which need not
// match the text.
struct SearchCase {
    const char* label;
    const char* keys;
    const char* found;
};

class SearchCases : public Search, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchCases, MovesToTheFirstNameBeginningWithTheText)
{
    open(kNames);
    // Alberto comes first in name order although kNames begins with Ana. The cases that match
    // nothing rely on this start: staying put means staying on Alberto.
    ASSERT_EQ(currentName(), QStringLiteral("Alberto"));
    const SearchCase c = GetParam();
    search(QString::fromUtf8(c.keys));

    expectCurrent(QString::fromUtf8(c.found));
    // The box keeps what was typed even where nothing matches: after "bx" it still reads "bx".
    EXPECT_EQ(form->searchEdit()->text(), textAfter(QString::fromUtf8(c.keys)));
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_TRUE(boxes.calls().empty()) << "a search shows nothing";
    EXPECT_EQ(storedNames(), kNames);
}

// Several cases have a wrong answer close by. Were % a wildcard, "Ana%" would stop at Ana; were _
// one, "Bruno_" would stop at Bruno Alves. A trimmed " an" would find Ana, and an empty text
// matching any name would send "b\b" back to Alberto. "brunoa" matches nothing, since Bruno Alves
// has a space there, and five Backspaces leave "b", which finds Bruno.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchCases,
    ::testing::Values(SearchCase{"LowerCase", "b", "Bruno"}, SearchCase{"UpperCase", "B", "Bruno"},
                      SearchCase{"TwoLetters", "an", "Ana"}, SearchCase{"FirstOfSeveral", "a", "Alberto"},
                      SearchCase{"AccentedNameByPlainLetter", "e", "Érica"},
                      SearchCase{"AccentedLetter", "É", "Érica"}, SearchCase{"WholeNameEitherCase", "ERICA", "Érica"},
                      SearchCase{"PlainTextAccentedName", "jose", "José"},
                      SearchCase{"AccentedUpperCaseText", "JOÃO", "joão"},
                      SearchCase{"FirstInNameOrder", "jo", "joão"},
                      SearchCase{"NoMatchAfterAMatchStays", "bx", "Bruno"},
                      SearchCase{"NoMatchStays", "zz", "Alberto"},
                      SearchCase{"LeadingSpaceCounts", " an", "Alberto"},
                      SearchCase{"PercentIsALetter", "Ana%", "Ana%Maria"},
                      SearchCase{"UnderscoreIsALetter", "Bruno_", "Bruno_Filho"},
                      SearchCase{"ClearedBoxStays", "b\b", "Bruno"},
                      SearchCase{"DeletingBackToAShorterPrefix", "brunoa\b\b\b\b\b", "Bruno"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Search, NoMatchLeavesTheCurrentContactWhereItWas)
{
    open(kNames);
    // Carla is neither the first contact nor a match, so a jump back to the top would show.
    clickName(QStringLiteral("Carla"));
    const int row = table().currentRow();
    search(QStringLiteral("zz"));
    expectCurrent(QStringLiteral("Carla"));
    EXPECT_EQ(table().currentRow(), row);
    // The first Backspace leaves "z", which still matches nothing, and the second empties the box;
    // neither may move the list.
    search(QStringLiteral("\b\b"));
    expectCurrent(QStringLiteral("Carla"));
}

// Edited is a stored contact with a changed field, New one that has no row in the database yet.
enum class Pending { Edited, New };

class SearchWithAPendingContact : public Search, public ::testing::WithParamInterface<Pending> {};

TEST_P(SearchWithAPendingContact, WritesItFirstEvenWhenNothingMatches)
{
    open(kNames);
    clickName(QStringLiteral("Carla"));
    if (GetParam() == Pending::New) {
        clickButton("Button1");
        typeInto(box(2), QStringLiteral("Zeca"));
    }
    typeInto(box(3), QStringLiteral("5551234"));  // the focus stays in this box until the search box takes it
    const QString name = GetParam() == Pending::New ? QStringLiteral("Zeca") : QStringLiteral("Carla");

    // No name begins with "q", so the contact just written must stay current; a match would move
    // away from it and hide that.
    search(QStringLiteral("q"));
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(table().state(), RecordState::Browsing);
    expectCurrent(name);
    // Asks the database itself, as the boxes would show the number even if it had not been
    // written. The temporary UTF-8 bytes live until the end of the full expression, long enough
    // for the call.
    EXPECT_EQ(stored(QStringLiteral("SELECT Telefone FROM Contatos WHERE Nome = '%1'").arg(name).toUtf8().constData()),
              QStringLiteral("5551234"));
    EXPECT_FALSE(box(1)->text().isEmpty()) << "the written contact shows its ID";
}

INSTANTIATE_TEST_SUITE_P(Contacts, SearchWithAPendingContact, ::testing::Values(Pending::Edited, Pending::New),
                         [](const auto& info) { return std::string(info.param == Pending::New ? "New" : "Edited"); });

TEST_F(Search, RenamedContactIsWrittenAndTheSearchFindsItsNewPlace)
{
    open(kNames);
    retype(box(2), QStringLiteral("Zuleica"));  // Alberto, renamed
    // The first key already has to write the new name before it looks for a match, or "z" would
    // find nothing.
    search(QStringLiteral("zu"));
    EXPECT_TRUE(boxes.calls().empty());
    expectCurrent(QStringLiteral("Zuleica"));
    EXPECT_TRUE(storedNames().contains(QStringLiteral("Zuleica")));
    EXPECT_FALSE(storedNames().contains(QStringLiteral("Alberto")));
    EXPECT_EQ(listNames().last(), QStringLiteral("Zuleica"));

    // Goes from "zu" through "z" and the empty text to "a". With Alberto renamed, the first name
    // in "a" is now Ana.
    search(QStringLiteral("\b\ba"));
    expectCurrent(QStringLiteral("Ana"));
}

TEST_F(Search, OnAnEmptyPhoneBookFindsNothingAndDropsAnUntouchedNewContact)
{
    open({});
    // Unlike the nameless contact in the next test, this one has no field filled in, so it is
    // given up without an error.
    clickButton("Button2");  // starts a new contact, nothing typed
    ASSERT_EQ(table().state(), RecordState::Inserting);
    search(QStringLiteral("a"));
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_TRUE(table().HasNoRecords());
    EXPECT_TRUE(storedNames().isEmpty());
}

TEST_F(Search, NamelessNewContactStopsEverySearchWithTheRequiredFieldError)
{
    open(kNames);
    clickButton("Button1");
    typeInto(box(3), QStringLiteral("5551234"));
    // The phone number makes the contact worth keeping, but it cannot be written without a name.
    // The search stops there: the contact stays open, the focus goes to the name box and the typed
    // letter remains.
    search(QStringLiteral("b"));

    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, kRequiredName);
    EXPECT_EQ(boxes.calls()[0].flags, 0x10u);
    EXPECT_EQ(focused(), box(2));
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_TRUE(currentName().isEmpty()) << "no search took place";
    EXPECT_EQ(box(3)->text(), QStringLiteral("5551234"));
    EXPECT_EQ(form->searchEdit()->text(), QStringLiteral("b"));

    // The focus is in the name box now, so search clicks back into the search box and adds "r"
    // behind "b". The second key must meet the same error again.
    search(QStringLiteral("r"));
    EXPECT_EQ(boxes.texts(), (std::vector<QString>{kRequiredName, kRequiredName}));
    EXPECT_EQ(form->searchEdit()->text(), QStringLiteral("br"));
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(focused(), box(2));
    EXPECT_EQ(storedNames(), kNames);
}

struct MiddleCase {
    int number;      // of the contact searched for, "Nome 01" to "Nome 40"
    int rowIfNear;   // its row when too few contacts come before it, -1 for the middle
};

class SearchPlacement : public Search, public ::testing::WithParamInterface<MiddleCase> {};

TEST_P(SearchPlacement, FoundContactStandsInTheMiddleRowWhenEnoughComeBefore)
{
    QStringList names;
    // The numbers are padded to two digits so that name order is number order and contact n is
    // names[n - 1].
    for (int i = 1; i <= 40; ++i)
        names << QStringLiteral("Nome %1").arg(i, 2, 10, QLatin1Char('0'));
    open(names);
    const int rows = table().viewRows();
    // With at least 5 rows the middle is row 2 or lower, so contacts 1 and 2 have too few before
    // them. With fewer than 30 it is row 14 at most, which the 19 contacts before number 20 can
    // fill.
    ASSERT_GE(rows, 5);
    ASSERT_LT(rows, 30);
    const MiddleCase c = GetParam();
    const QString wanted = names[c.number - 1];

    search(wanted);
    expectCurrent(wanted);
    EXPECT_EQ(table().currentRow(), c.rowIfNear >= 0 ? c.rowIfNear : (rows - 1) / 2);
    EXPECT_EQ(table().rowCount(), rows);
    // With 10 rows, contact 30 stands on row (10 - 1) / 2 = 4, so the list starts at index 30 - 1
    // - 4 = 25 and shows "Nome 26" to "Nome 35".
    EXPECT_EQ(listNames(), names.mid(c.number - 1 - table().currentRow(), rows));
}

INSTANTIATE_TEST_SUITE_P(Contacts, SearchPlacement,
                         ::testing::Values(MiddleCase{30, -1}, MiddleCase{20, -1}, MiddleCase{2, 1}, MiddleCase{1, 0}),
                         [](const auto& info) { return "Nome" + std::to_string(info.param.number); });

} // namespace
