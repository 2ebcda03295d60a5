// "Novo", "Gravar" and "Excluir" clicked on the real window: what each does
// to the table, the boxes, the list and the file, and what each asks or
// reports.
#include "MainWindowFixture.h"

#include <gtest/gtest.h>

#include <string>

using ardelo::RecordState;
using ardelo::test::FileModes;
using ardelo::test::kRequiredName;
using ardelo::test::MainWindowTest;

namespace {

const QStringList kThree{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")};
// Ends in a space because the tests append the name and a question mark: for "Ana" the expected
// text is this prefix followed by "Ana?".
const QString kQuestion = QStringLiteral("Tem certeza que deseja excluir o contato ");
// Expected for the question that names a contact and also for the one about a nameless new
// contact, so the two have to keep the same flags.
constexpr unsigned kQuestionFlags = 0x124;

// Numbers are padded to two digits, so 1 gives "Nome 01" and 30 gives "Nome 30", which keeps text
// order equal to number order up to 99. A count of 0 gives an empty list.
QStringList numberedNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("Nome %1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

class Commands : public MainWindowTest {};

// --- "Novo" -----------------------------------------------------------------

TEST_F(Commands, NovoShowsAnEmptyRowBelowTheLastContactsWithTheFocusOnTheName)
{
    // Thirty has to be more than the list can show, which the comparison of rows with names.size()
    // below confirms. With fewer contacts the blank row would fit without scrolling and its
    // position would prove little.
    const QStringList names = numberedNames(30);
    open(names);
    // Button1 is "Novo", Button2 is "Gravar" and Button3 is "Excluir" throughout these tests.
    clickButton("Button1");

    EXPECT_EQ(table().state(), RecordState::Inserting);
    // Boxes are counted from 1: box 1 shows the ID, box 2 the name, box 3 a phone and box 4 the
    // TelefoneComercial column.
    EXPECT_EQ(focused(), box(2));
    for (int number = 1; number <= 6; ++number)
        EXPECT_TRUE(box(number)->text().isEmpty()) << "DBEdit" << number;
    EXPECT_EQ(grid()->currentMarker(), ContactList::Marker::Asterisk);

    const int rows = table().rowCount();
    // Both must hold before rows are indexed: more than one row, so that stored contacts remain
    // visible above the blank one, and fewer than 30, so that the list must have scrolled to its
    // end.
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, names.size());
    EXPECT_EQ(table().currentRow(), rows - 1);
    // A contact that has not been written yet carries the ID 0.
    EXPECT_EQ(table().row(rows - 1).id, 0);
    EXPECT_TRUE(table().row(rows - 1).nome.isEmpty());
    // With 10 rows, row 9 is the blank one and rows 0 to 8 must hold the last nine names: mid
    // starts at 30 - 9 = 21, which is "Nome 22", and runs to "Nome 30".
    EXPECT_EQ(listNames().mid(0, rows - 1), names.mid(names.size() - (rows - 1)));
    EXPECT_EQ(storedNames(), names);
}

TEST_F(Commands, NovoTwiceLeavesOneBlankPendingContact)
{
    open(kThree);
    clickButton("Button1");
    // Nothing was typed since the first click, so the pending contact counts as untouched: the
    // second click neither complains about the missing name nor stacks a second blank row.
    clickButton("Button1");

    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(listNames(), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla"), QString()}));
    EXPECT_EQ(storedNames(), kThree);
}

TEST_F(Commands, NovoWritesTheTypedContactBeforeStartingTheNext)
{
    open(kThree);
    clickButton("Button1");
    typeInto(box(2), QStringLiteral("Zeca"));
    // The pending contact has a name this time, so starting the next one writes it first. The file
    // then ends with "Zeca" while the list ends with the fresh blank row.
    clickButton("Button1");

    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla"),
                                          QStringLiteral("Zeca")}));
    EXPECT_EQ(listNames().last(), QString());
}

TEST_F(Commands, NovoWithANamelessContactPendingReportsAndAppendsNothing)
{
    open(kThree);
    clickButton("Button1");
    // A phone is enough to make the contact more than an untouched one, so the next "Novo" has to
    // write it and fails on the missing name.
    typeInto(box(3), QStringLiteral("5551234"));
    clickButton("Button1");

    // The count is asserted, not just expected, because the next line indexes the first call and
    // would read past the end if nothing had been reported.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, kRequiredName);
    EXPECT_EQ(focused(), box(2));
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(box(3)->text(), QStringLiteral("5551234"));
    EXPECT_EQ(listNames(), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla"), QString()}));
}

// --- "Excluir" ----------------------------------------------------------------

TEST_F(Commands, ExcluirOnAnEmptyPhoneBookAsksNothing)
{
    open({});
    clickButton("Button3");
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_TRUE(table().HasNoRecords());
}

// One way of reaching "Excluir". A null typed text leaves the name box as it is, which differs
// from typing an empty string.
struct QuestionCase {
    const char* label;
    bool novo;           // start a new contact first
    const char* typed;   // typed into the name box (replacing what it shows)
    const char* named;   // the name the question must carry
};

class ExcluirQuestion : public MainWindowTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(ExcluirQuestion, NamesWhatTheNameBoxShows)
{
    open(kThree);
    const QuestionCase c = GetParam();
    // "Novo" has to come before the typing, because it empties the boxes and moves to the new
    // contact.
    if (c.novo)
        clickButton("Button1");
    if (c.typed != nullptr)
        retype(box(2), QString::fromUtf8(c.typed));
    // The answer is set before the click because the question is asked while the click is being
    // handled. No keeps the contacts as they are, so this test is about the wording alone.
    boxes.answerWith(ardelo::MessageBox::Answer::No);
    clickButton("Button3");

    ASSERT_EQ(boxes.calls().size(), 1u);
    // The name comes from the box, not from the file: in the StoredChanged case the file still
    // holds "Ana", yet the question must say "Anabela?".
    EXPECT_EQ(boxes.calls()[0].text, kQuestion + QString::fromUtf8(c.named) + QLatin1Char('?'));
    EXPECT_EQ(boxes.calls()[0].caption, QStringLiteral("Atenção!"));
    EXPECT_EQ(boxes.calls()[0].flags, kQuestionFlags);
}

// The labels become the ends of the test names, which GoogleTest limits to letters, digits and
// underscores, so they have no spaces or accents and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Names, ExcluirQuestion,
                         ::testing::Values(QuestionCase{"Stored", false, nullptr, "Ana"},
                                           QuestionCase{"NewTyped", true, "Zé Maria", "Zé Maria"},
                                           QuestionCase{"StoredChanged", false, "Anabela", "Anabela"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A new contact without a name is not asked about by its (empty) name: an
// untouched one is dropped at once, one with something typed is asked about
// as a new contact, and only Sim drops it.
struct NamelessCase {
    const char* label;
    const char* phone;                 // typed into the phone box, or nothing
    // Given even where no question is expected: the Untouched case sets No and still expects the
    // contact to go, so a question asked by mistake would show in the result as well as in the
    // calls.
    ardelo::MessageBox::Answer answer;
    bool asked;
    bool dropped;
};

class ExcluirNameless : public MainWindowTest, public ::testing::WithParamInterface<NamelessCase> {};

TEST_P(ExcluirNameless, DropsAnUntouchedOneAndAsksAboutATypedOne)
{
    const NamelessCase c = GetParam();
    open(kThree);
    clickButton("Button1");
    if (c.phone != nullptr)
        typeInto(box(3), QString::fromUtf8(c.phone));
    boxes.answerWith(c.answer);
    clickButton("Button3");

    if (c.asked) {
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Descartar o contato novo, que ainda não tem nome?"));
        EXPECT_EQ(boxes.calls()[0].flags, kQuestionFlags);
    } else {
        EXPECT_TRUE(boxes.calls().empty());
    }
    EXPECT_EQ(table().state(), c.dropped ? RecordState::Browsing : RecordState::Inserting);
    // Three stored contacts plus the pending row make 4; dropping the new one brings the list back
    // to 3. The file holds three names either way.
    EXPECT_EQ(listNames().size(), c.dropped ? 3 : 4);
    EXPECT_EQ(storedNames(), kThree);
}

INSTANTIATE_TEST_SUITE_P(NewContacts, ExcluirNameless,
                         ::testing::Values(NamelessCase{"Untouched", nullptr, ardelo::MessageBox::Answer::No, false, true},
                                           NamelessCase{"PhoneTypedNo", "5551234", ardelo::MessageBox::Answer::No, true, false},
                                           NamelessCase{"PhoneTypedYes", "5551234", ardelo::MessageBox::Answer::Yes, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// Takes the answers other than Yes, which must all leave the pending change exactly as it was.
class ExcluirNotYes : public MainWindowTest, public ::testing::WithParamInterface<ardelo::MessageBox::Answer> {};

TEST_P(ExcluirNotYes, ChangesNothing)
{
    open(kThree);
    // Bruno is not the contact current after opening, so a reload that jumped back to the first
    // one would be noticed.
    clickName(QStringLiteral("Bruno"));
    // Starts an edit that is still pending when the question is asked. Declining must neither
    // write it nor throw it away.
    typeInto(box(3), QStringLiteral("123"));
    boxes.answerWith(GetParam());
    clickButton("Button3");

    EXPECT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(storedNames(), kThree);
    EXPECT_EQ(currentName(), QStringLiteral("Bruno"));
    EXPECT_EQ(table().state(), RecordState::Editing);
    EXPECT_EQ(box(3)->text(), QStringLiteral("123"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ExcluirNotYes,
                         ::testing::Values(ardelo::MessageBox::Answer::No, ardelo::MessageBox::Answer::Cancel, ardelo::MessageBox::Answer::NoButton));

TEST_F(Commands, ExcluirNamesTheTypedTextEvenBeforeTheBoxLetsGoOfIt)
{
    open(kThree);
    retype(box(2), QStringLiteral("Anabela"));
    ASSERT_EQ(focused(), box(2));
    boxes.answerWith(ardelo::MessageBox::Answer::No);
    // A real click could move the focus first and so put the text into the field. Calling the
    // command directly keeps the focus in the box, so the question has to read the box's own text.
    ardelo::guarded([this] { form->deleteContact(); });  // as a click that leaves the focus where it is
    ardelo::test::flushReports();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, kQuestion + QStringLiteral("Anabela?"));
    EXPECT_EQ(storedNames(), kThree);
}

TEST_F(Commands, ExcluirYesOnANewContactDropsItWithoutTouchingTheFile)
{
    open(kThree);
    clickButton("Button1");
    typeInto(box(2), QStringLiteral("Zeca"));
    // Yes removes the pending row alone: "Zeca" was never written, so there is nothing to delete
    // from the file.
    boxes.answerWith(ardelo::MessageBox::Answer::Yes);
    clickButton("Button3");

    EXPECT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(listNames(), kThree);
    EXPECT_EQ(storedNames(), kThree);
}

struct DeleteCase {
    const char* label;
    const char* deleted;
    // The contact after the deleted one, or the one before it when the last is deleted.
    const char* nextCurrent;
};

class ExcluirYes : public MainWindowTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(ExcluirYes, RemovesTheStoredContactAndMovesToItsNeighbour)
{
    open(kThree);
    const DeleteCase c = GetParam();
    const QString deleted = QString::fromUtf8(c.deleted);
    clickName(deleted);
    // Read before the deletion, since afterwards currentRow() tells where the neighbour ended up.
    const int row = table().currentRow();
    boxes.answerWith(ardelo::MessageBox::Answer::Yes);
    clickButton("Button3");

    ASSERT_EQ(boxes.calls().size(), 1u);
    QStringList remaining = kThree;
    remaining.removeAll(deleted);
    EXPECT_EQ(storedNames(), remaining);
    EXPECT_EQ(listNames(), remaining);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(currentName(), QString::fromUtf8(c.nextCurrent));
    EXPECT_EQ(box(2)->text(), QString::fromUtf8(c.nextCurrent));
    // The last contact has no follower to take its row: when Carla goes from row 2, the current
    // one is Bruno in row 1, so the row comparison is left out.
    if (deleted != kThree.last()) {
        EXPECT_EQ(table().currentRow(), row) << "the next contact takes the deleted one's row";
    }
}

INSTANTIATE_TEST_SUITE_P(Contacts, ExcluirYes,
                         ::testing::Values(DeleteCase{"First", "Ana", "Bruno"}, DeleteCase{"Middle", "Bruno", "Carla"},
                                           DeleteCase{"Last", "Carla", "Bruno"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Commands, ExcluirWhileChangingAContactDeletesTheStoredOne)
{
    open(kThree);
    retype(box(2), QStringLiteral("Anabela"));
    ASSERT_EQ(table().state(), RecordState::Editing);
    // The question names the typed "Anabela", but Yes deletes the stored "Ana" and drops the
    // unsaved change with her. "Anabela" must not reach the file.
    boxes.answerWith(ardelo::MessageBox::Answer::Yes);
    clickButton("Button3");

    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, kQuestion + QStringLiteral("Anabela?"));
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Bruno"), QStringLiteral("Carla")}));
    EXPECT_EQ(currentName(), QStringLiteral("Bruno"));
    EXPECT_EQ(box(2)->text(), QStringLiteral("Bruno"));
    EXPECT_EQ(table().state(), RecordState::Browsing);
}

TEST_F(Commands, ExcluirTheOnlyContactLeavesAnEmptyPhoneBook)
{
    open({QStringLiteral("Ana")});
    boxes.answerWith(ardelo::MessageBox::Answer::Yes);
    clickButton("Button3");
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_TRUE(table().HasNoRecords());
    EXPECT_TRUE(box(2)->text().isEmpty());
    EXPECT_TRUE(box(1)->text().isEmpty());
}

// --- "Gravar" ---------------------------------------------------------------

class GravarWrites : public MainWindowTest, public ::testing::WithParamInterface<bool> {};

// The parameter is true for a new contact and false for a change to "Ana", the contact current
// after opening.
TEST_P(GravarWrites, ThePendingContactAtOnce)
{
    const bool newContact = GetParam();
    open(kThree);
    if (newContact)
        clickButton("Button1");
    retype(box(2), QStringLiteral("Zeca"));
    typeInto(box(4), QStringLiteral("3334444"));  // the focus stays in this box
    clickButton("Button2");

    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(table().state(), RecordState::Browsing);
    // The ID is read back from the file and then compared with box 1, which shows that the form
    // displays the number of the record actually stored.
    const QString id = stored("SELECT ID FROM Contatos WHERE Nome = 'Zeca'");
    ASSERT_FALSE(id.isEmpty()) << "not on disk";
    EXPECT_EQ(stored("SELECT TelefoneComercial FROM Contatos WHERE Nome = 'Zeca'"), QStringLiteral("3334444"));
    EXPECT_EQ(box(1)->text(), id);
    EXPECT_EQ(currentName(), QStringLiteral("Zeca"));
    EXPECT_EQ(grid()->currentMarker(), ContactList::Marker::Arrow);
    // A new contact makes four; renaming Ana to Zeca leaves three.
    EXPECT_EQ(storedNames().size(), newContact ? 4 : 3);
}

INSTANTIATE_TEST_SUITE_P(Contacts, GravarWrites, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "New" : "Edited"); });

TEST_F(Commands, GravarTakesTheTextOfTheBoxThatStillHasTheFocus)
{
    open(kThree);
    retype(box(2), QStringLiteral("Amanda"));
    ASSERT_EQ(focused(), box(2));
    // Bypasses the click so that "Amanda" is still just text in the focused box. Saving must fetch
    // it from there before it writes.
    ardelo::guarded([this] { form->saveContact(); });  // as a click that leaves the focus where it is
    ardelo::test::flushReports();

    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Amanda"), QStringLiteral("Bruno"), QStringLiteral("Carla")}));
    EXPECT_EQ(box(2)->text(), QStringLiteral("Amanda"));
}

TEST_F(Commands, GravarWithAnEmptyNameReportsAndKeepsTheContactPending)
{
    open(kThree);
    clickButton("Button1");
    typeInto(box(3), QStringLiteral("5551234"));
    // The focus was in the phone box, and the report moves it to the name box, where the missing
    // value belongs. The typed phone stays.
    clickButton("Button2");

    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, kRequiredName);
    EXPECT_EQ(boxes.calls()[0].caption, QStringLiteral("Ardelo"));
    EXPECT_EQ(boxes.calls()[0].flags, 0x10u);
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(focused(), box(2));
    EXPECT_EQ(box(3)->text(), QStringLiteral("5551234"));
    EXPECT_EQ(storedNames(), kThree);
}

TEST_F(Commands, GravarWithNothingPendingStartsEditingTheCurrentContact)
{
    open(kThree);
    clickName(QStringLiteral("Bruno"));
    // With nothing to write, the same button opens the current contact for editing, without asking
    // and without touching the file.
    clickButton("Button2");
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(table().state(), RecordState::Editing);
    EXPECT_EQ(currentName(), QStringLiteral("Bruno"));
    EXPECT_EQ(grid()->currentMarker(), ContactList::Marker::IBeam);
    EXPECT_EQ(storedNames(), kThree);
}

TEST_F(Commands, GravarOnAnEmptyPhoneBookStartsANewContactThatClosingKeeps)
{
    open({});
    clickButton("Button2");
    EXPECT_EQ(table().state(), RecordState::Inserting);
    // The pending contact already counts, although nothing is in the file yet.
    EXPECT_FALSE(table().HasNoRecords());

    typeInto(box(2), QStringLiteral("Zeca"));
    // Closing writes a pending contact that has a name, without asking. The file is read
    // afterwards to prove it.
    EXPECT_TRUE(form->close());
    ardelo::test::flushReports();
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Zeca")});
}

TEST_F(Commands, GravarThenClosingKeepsTheContact)
{
    open(kThree);
    clickButton("Button1");
    typeInto(box(2), QStringLiteral("Zeca"));
    clickButton("Button2");
    // "Gravar" has already written the contact, so closing finds nothing pending and must not lose
    // or question it.
    EXPECT_TRUE(form->close());
    ardelo::test::flushReports();
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_TRUE(storedNames().contains(QStringLiteral("Zeca")));
}

// --- a phone book that can only be read -------------------------------------

class ReadOnlyPhoneBook : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

// Each reports the refusal at once: "Excluir" asks nothing it cannot do.
TEST_P(ReadOnlyPhoneBook, NovoGravarAndExcluirReportAndChangeNothing)
{
    open(kThree, FileModes::Bind);
    // The remaining checks mean nothing on a writable file, so the test stops here if the table
    // did not open read-only.
    ASSERT_TRUE(table().isReadOnly()) << "the file did not open read-only";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ardelo - somente leitura"));  // said before any refusal
    clickButton(GetParam());

    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Table1: Cannot modify a read-only dataset."));
    EXPECT_EQ(boxes.calls()[0].flags, 0x10u);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(listNames(), kThree);
    EXPECT_EQ(currentName(), QStringLiteral("Ana"));
}

// The parameter is the button's name and doubles as the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Buttons, ReadOnlyPhoneBook, ::testing::Values("Button1", "Button2", "Button3"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
