// The main window as a user meets it: what it shows on opening, where its
// controls stand, the keyboard's way through it, editing through the boxes,
// moving in the list and closing with a contact still pending.
#include "AboutDialog.h"
#include "FramePlacement.h"
#include "MainWindowFixture.h"

#include "engine/Error.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ardelo::RecordState;
using ardelo::test::kRequiredName;
using ardelo::test::MainWindowTest;
using ardelo::test::flushReports;

namespace {

// Already in name order, so insertion order and list order agree: Ana is row 0, Bruno row 1 and
// Carla row 2.
const QStringList kThree{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")};

// TEST_F takes the suite's name from its fixture, so this empty class is what makes the tests
// appear as MainWindow.
class MainWindow : public MainWindowTest {};

// --- opening ----------------------------------------------------------------

TEST_F(MainWindow, OpensWithTheContactsInNameOrderAndTheFirstInTheBoxes)
{
    // The mixed case shows that the order ignores it: compared by character code, "Carla" and
    // "Eduardo" would come before "ana".
    open({QStringLiteral("bruno"), QStringLiteral("Érica"), QStringLiteral("ana"), QStringLiteral("Carla"),
          QStringLiteral("Eduardo")});
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ardelo"));
    EXPECT_EQ(listNames(), (QStringList{QStringLiteral("ana"), QStringLiteral("bruno"), QStringLiteral("Carla"),
                                        QStringLiteral("Eduardo"), QStringLiteral("Érica")}));
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(table().currentRow(), 0);
    // The expected ID is looked up by name because "ana" was inserted third but is shown first.
    EXPECT_EQ(box(1)->text(), stored("SELECT ID FROM Contatos WHERE Nome = 'ana'"));
    EXPECT_EQ(box(2)->text(), QStringLiteral("ana"));
    EXPECT_EQ(grid()->currentMarker(), ContactList::Marker::Arrow);
    EXPECT_TRUE(form->searchEdit()->text().isEmpty());
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(MainWindow, EmptyPhoneBookShowsAnEmptyListAndEmptyBoxes)
{
    open({});
    EXPECT_TRUE(table().HasNoRecords());
    EXPECT_EQ(table().rowCount(), 0);
    // Number 1 is the ID box, so an ID made up for a contact that does not exist would fail here
    // too.
    for (int number = 1; number <= 6; ++number)
        EXPECT_TRUE(box(number)->text().isEmpty()) << "DBEdit" << number;
}

// One control's expected position. Edit1 is measured from its group box and the others from the
// form, so the parent has to be checked along with the rectangle.
struct Place {
    const char* name;
    QRect geometry;  // relative to the parent
    const char* parent;
};

TEST_F(MainWindow, ControlsStandAtTheirDesignedPlaces)
{
    open(kThree);
    const std::vector<Place> places{
        {"DBEdit1", {16, 96, 134, 21}, "Form1"},
        {"DBEdit2", {16, 136, 225, 21}, "Form1"},
        {"DBEdit6", {16, 295, 225, 21}, "Form1"},
        {"DBGrid1", {264, 80, 337, 273}, "Form1"},
        {"GroupBox1", {264, 24, 337, 49}, "Form1"},
        {"Edit1", {48, 18, 273, 21}, "GroupBox1"},
        {"Button1", {16, 328, 65, 25}, "Form1"},
        {"Button2", {96, 328, 65, 25}, "Form1"},
        {"Button3", {176, 328, 65, 25}, "Form1"},
        {"Image2", {8, 8, 65, 65}, "Form1"},
    };
    // The designed outer frame, moved into the screen where it does not fit
    // (the offscreen platform's screen is 800 x 600).
    ASSERT_NE(form->screen(), nullptr);
    // The designed frame ends at 341 + 634 = 975 across and 211 + 423 = 634 down, past an 800 x
    // 600 screen. The expected frame therefore comes from the same placement function, given the
    // screen's real free area.
    EXPECT_EQ(form->frameGeometry(),
              frame_placement::placeWithin(QRect(341, 211, 634, 423), form->screen()->availableGeometry()));
    // An ASSERT in a lambda leaves only the lambda, so after a missing control the test still goes
    // on to the next window size.
    const auto expectPlaces = [&](const char* when) {
        for (const Place& place : places) {
            auto* widget = form->findChild<QWidget*>(QString::fromLatin1(place.name));
            ASSERT_NE(widget, nullptr) << place.name;
            EXPECT_EQ(widget->geometry(), place.geometry) << place.name << " " << when;
            ASSERT_NE(widget->parentWidget(), nullptr) << place.name;
            EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(place.parent)) << place.name;
        }
    };
    expectPlaces("as opened");
    // The controls have fixed places and must not stretch or move with the window. Events are
    // processed after each resize so that a layout reacting to it would have done so before the
    // places are read.
    form->resize(900, 640);
    QApplication::processEvents();
    expectPlaces("after widening the window");
    // Narrower than the list's right edge, 264 + 337 = 601: the list is cut off rather than
    // squeezed.
    form->resize(400, 300);
    QApplication::processEvents();
    expectPlaces("after narrowing the window");
    EXPECT_EQ(button("Button1")->text(), QStringLiteral("Novo"));
    EXPECT_EQ(button("Button2")->text(), QStringLiteral("Gravar"));
    EXPECT_EQ(button("Button3")->text(), QStringLiteral("Excluir"));
    EXPECT_EQ(form->findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->title(), QStringLiteral("Pesquisa"));
    auto* link = form->findChild<QLabel*>(QStringLiteral("StaticText2"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->pos(), QPoint(472, 360));
    EXPECT_EQ(link->text(), QStringLiteral("Sobre o Ardelo"));
}

// --- keyboard focus ---------------------------------------------------------

TEST_F(MainWindow, FirstFocusIsTheIdBoxWithItsTextSelected)
{
    open(kThree);
    EXPECT_EQ(focused(), box(1));
    EXPECT_FALSE(box(1)->text().isEmpty());
    // With the whole text selected the box opens as if it had been entered by Tab.
    EXPECT_EQ(box(1)->selectedText(), box(1)->text());
}

TEST_F(MainWindow, TabCyclesBoxesButtonsAndSearchSkippingListAndLinks)
{
    open(kThree);
    // The focus starts on DBEdit1, so the cycle begins with the box after it and ends on DBEdit1
    // again. Ten Tabs make one full round.
    const QStringList cycle{QStringLiteral("DBEdit2"), QStringLiteral("DBEdit3"), QStringLiteral("DBEdit4"),
                            QStringLiteral("DBEdit5"), QStringLiteral("DBEdit6"), QStringLiteral("Button1"),
                            QStringLiteral("Button2"), QStringLiteral("Button3"), QStringLiteral("Edit1"),
                            QStringLiteral("DBEdit1")};
    ASSERT_EQ(focused(), box(1));
    QStringList forwards;
    for (qsizetype step = 0; step < cycle.size(); ++step) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        // A lost focus is noted as "(none)", so the comparison of the whole list shows at which
        // step the way broke.
        forwards << (focused() != nullptr ? focused()->objectName() : QStringLiteral("(none)"));
    }
    EXPECT_EQ(forwards, cycle);

    QStringList backwards;
    for (qsizetype step = 0; step < cycle.size(); ++step) {
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        backwards << (focused() != nullptr ? focused()->objectName() : QStringLiteral("(none)"));
    }
    QStringList expectedBack;
    // Going back from DBEdit1 the first stop is Edit1, the last entry but one. The loop runs from
    // there down to DBEdit2, and DBEdit1 closes the round.
    for (qsizetype i = cycle.size() - 2; i >= 0; --i)
        expectedBack << cycle[i];
    expectedBack << cycle.last();
    EXPECT_EQ(backwards, expectedBack);
    // Moving by keyboard changes nothing in the table.
    EXPECT_EQ(table().state(), RecordState::Browsing);
}

TEST_F(MainWindow, BoxEnteredByTabSelectsItsText)
{
    open(kThree);
    // The key goes to whatever has the focus, here the ID box that was focused on opening.
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), box(2));
    EXPECT_EQ(box(2)->selectedText(), QStringLiteral("Ana"));
}

// --- editing through the boxes ----------------------------------------------

TEST_F(MainWindow, TypingIntoTheNameBoxStartsEditingAndTheMarkerFollows)
{
    open(kThree);
    EXPECT_EQ(grid()->currentMarker(), ContactList::Marker::Arrow);
    // typeInto adds to what the box holds, giving "Anax", while retype replaces it. The first
    // keystroke is enough to change the table's state, before anything is saved.
    typeInto(box(2), QStringLiteral("x"));
    EXPECT_EQ(table().state(), RecordState::Editing);
    EXPECT_EQ(box(2)->text(), QStringLiteral("Anax"));
    EXPECT_EQ(grid()->currentMarker(), ContactList::Marker::IBeam);

    clickButton("Button1");
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(grid()->currentMarker(), ContactList::Marker::Asterisk);

    pressKey(box(2), Qt::Key_Escape);  // reloads the box only
    clickRow(table().currentRow());
    pressKey(grid(), Qt::Key_Escape);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(grid()->currentMarker(), ContactList::Marker::Arrow);
}

TEST_F(MainWindow, TypingIntoAnEmptyPhoneBookStartsANewContact)
{
    open({});
    // There is no current contact to edit, so typing has to begin an insertion instead of the
    // Editing state it causes in a filled phone book.
    typeInto(box(2), QStringLiteral("Zeca"));
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(box(2)->text(), QStringLiteral("Zeca"));
}

// The two ways of leaving a row that must both write the pending contact.
enum class Move { ClickAnotherRow, DownKey };

class MovingInTheList : public MainWindowTest, public ::testing::WithParamInterface<Move> {};

TEST_P(MovingInTheList, WritesTheChangedContact)
{
    open(kThree);
    // The two changes are at different stages when the move begins: the name left its box when the
    // phone box was entered, while the phone is still only typed text. The move has to gather
    // both.
    retype(box(2), QStringLiteral("Amanda"));
    typeInto(box(3), QStringLiteral("5551234"));
    ASSERT_EQ(table().state(), RecordState::Editing);
    ASSERT_EQ(storedNames(), kThree);  // nothing written yet

    switch (GetParam()) {
    case Move::ClickAnotherRow:
        clickRow(1);
        break;
    case Move::DownKey:
        clickRow(table().currentRow());  // the list takes the focus, nothing moves
        ASSERT_EQ(table().state(), RecordState::Editing);
        pressKey(grid(), Qt::Key_Down);
        break;
    }
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(currentName(), QStringLiteral("Bruno"));
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Amanda"), QStringLiteral("Bruno"), QStringLiteral("Carla")}));
    // The phone was in the box that still had the focus, so finding it in the file shows that the
    // box's text was taken over before the contact was written.
    EXPECT_EQ(stored("SELECT Telefone FROM Contatos WHERE Nome = 'Amanda'"), QStringLiteral("5551234"));
}

INSTANTIATE_TEST_SUITE_P(Moves, MovingInTheList, ::testing::Values(Move::ClickAnotherRow, Move::DownKey),
                         [](const auto& info) {
                             // GoogleTest adds this text to the test's name. It must be unique
                             // among the values and hold only letters, digits and underscores.
                             return std::string(info.param == Move::ClickAnotherRow ? "ClickAnotherRow" : "DownKey");
                         });

TEST_F(MainWindow, ClickingAnotherRowAfterRenamingMovesToTheClickedContact)
{
    open(kThree);
    retype(box(2), QStringLiteral("Zeca"));  // sorts after every other name now
    // Writing the rename sorts the list again: Bruno moves from row 1 to row 0 and Carla takes row
    // 1. Keeping the clicked row number would land on Carla, so the move has to follow the
    // contact.
    clickName(QStringLiteral("Bruno"));

    EXPECT_TRUE(boxes.calls().empty());
    // The stored names come in the file's own order, where Zeca keeps Ana's place. The list below
    // is in name order, so the two differ after a rename.
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Zeca"), QStringLiteral("Bruno"), QStringLiteral("Carla")}));
    EXPECT_EQ(listNames(), (QStringList{QStringLiteral("Bruno"), QStringLiteral("Carla"), QStringLiteral("Zeca")}));
    EXPECT_EQ(currentName(), QStringLiteral("Bruno"));
    EXPECT_EQ(box(2)->text(), QStringLiteral("Bruno"));
}

TEST_F(MainWindow, NewContactWithoutANameIsRefusedWhenMovingAndStaysPending)
{
    open(kThree);
    clickButton("Button1");
    // A phone alone makes the new contact worth keeping, so leaving it tries to write it and meets
    // the missing name. With nothing typed it would be dropped instead.
    typeInto(box(3), QStringLiteral("5551234"));
    clickRow(0);

    // This has to be an ASSERT, since the next lines read the first call and there would be none
    // to read.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, kRequiredName);
    EXPECT_EQ(boxes.calls()[0].caption, QStringLiteral("Ardelo"));
    EXPECT_EQ(boxes.calls()[0].flags, 0x10u);
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(box(3)->text(), QStringLiteral("5551234"));
    // The focus goes to the box that needs filling, not to the clicked row.
    EXPECT_EQ(focused(), box(2));
    EXPECT_EQ(storedNames(), kThree);

    // Given a name, the same move writes it.
    typeInto(box(2), QStringLiteral("Zeca"));
    clickRow(0);
    // The calls add up over the test, so a count still at one means that the second move brought
    // no new message.
    EXPECT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(stored("SELECT Telefone FROM Contatos WHERE Nome = 'Zeca'"), QStringLiteral("5551234"));
}

TEST_F(MainWindow, ClickingAnotherRowAfterNovoWithNothingTypedDropsTheNewContact)
{
    open(kThree);
    // Nothing is typed after this, so the missing name is not reported and the move goes through.
    clickButton("Button1");
    clickRow(0);
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(currentName(), QStringLiteral("Ana"));
    EXPECT_EQ(listNames(), kThree);
    EXPECT_EQ(storedNames(), kThree);
}

TEST_F(MainWindow, EscapeInABoxReloadsItAndKeepsTheContactPending)
{
    open(kThree);
    typeInto(box(2), QStringLiteral("xyz"));
    // The typed text is replaced by the field's value, "Ana". The contact stays in Editing because
    // that state began with the first keystroke and is not undone by restoring one box.
    pressKey(box(2), Qt::Key_Escape);
    EXPECT_EQ(box(2)->text(), QStringLiteral("Ana"));
    EXPECT_EQ(box(2)->selectedText(), QStringLiteral("Ana"));
    EXPECT_EQ(table().state(), RecordState::Editing);
    EXPECT_EQ(storedNames(), kThree);
}

// Which kind of pending contact a parameterised test starts from: a stored one being changed, or
// one begun with Button1.
enum class Pending { Edited, New };

// The contact the list cannot leave (no name) is dropped from the name box
// the error sends the focus to; a box's own typing goes first.
TEST_F(MainWindow, EscapeInABoxWithNothingOfItsOwnDropsThePendingContact)
{
    open(kThree);
    clickButton("Button1");
    typeInto(box(3), QStringLiteral("5551234"));
    clickName(QStringLiteral("Bruno"));
    ASSERT_EQ(boxes.texts(), std::vector<QString>{kRequiredName});
    ASSERT_EQ(focused(), box(2));
    // The refused move put the focus here and nothing was typed in this box, so it has no text of
    // its own to take back. One Escape is enough to drop the whole contact.
    pressKey(box(2), Qt::Key_Escape);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(listNames(), kThree);
    // Only the discarded phone is ruled out here, without saying which contact's phone the box
    // should show.
    EXPECT_NE(box(3)->text(), QStringLiteral("5551234"));

    // Editing a stored contact: the first Escape takes back the box's text,
    // the second drops the change already put into the other field.
    clickName(QStringLiteral("Bruno"));
    typeInto(box(4), QStringLiteral("3333"));
    // Entering this box puts "3333" from the box before it into the field, while "9999" stays text
    // in the box. That is why the two Escapes undo them one after the other.
    typeInto(box(5), QStringLiteral("9999"));
    pressKey(box(5), Qt::Key_Escape);
    EXPECT_EQ(table().state(), RecordState::Editing);
    EXPECT_EQ(box(4)->text(), QStringLiteral("3333"));
    pressKey(box(5), Qt::Key_Escape);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_TRUE(box(4)->text().isEmpty());
    EXPECT_EQ(currentName(), QStringLiteral("Bruno"));
    // The one call is the refusal from the first half, so neither Escape in the second half asked
    // or reported anything.
    EXPECT_EQ(boxes.calls().size(), 1u);
    // Counts over the whole table, so it would also catch "3333" written to a contact other than
    // Bruno.
    EXPECT_EQ(stored("SELECT count(*) FROM Contatos WHERE TelefoneComercial <> ''"), QStringLiteral("0"));
}

class EscapeInTheList : public MainWindowTest, public ::testing::WithParamInterface<Pending> {};

// Here one Escape drops everything, because the list has no unsaved text of its own as a box has.
TEST_P(EscapeInTheList, DiscardsThePendingContact)
{
    open(kThree);
    if (GetParam() == Pending::New)
        clickButton("Button1");
    retype(box(2), QStringLiteral("Zeca"));
    // Clicking the row that is already current moves nothing. It only takes the focus from the
    // name box, which puts "Zeca" into the field without writing it to the file.
    clickRow(table().currentRow());
    ASSERT_EQ(focused(), grid());
    ASSERT_EQ(table().row(table().currentRow()).nome, QStringLiteral("Zeca"));  // put into the field

    pressKey(grid(), Qt::Key_Escape);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(listNames(), kThree);
    // Dropping a new contact leaves the last stored one, Carla, current. Dropping an edit stays on
    // the edited contact and shows its stored name again.
    EXPECT_EQ(box(2)->text(), GetParam() == Pending::New ? QStringLiteral("Carla") : QStringLiteral("Ana"));
    EXPECT_EQ(storedNames(), kThree);
    EXPECT_TRUE(boxes.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Contacts, EscapeInTheList, ::testing::Values(Pending::Edited, Pending::New),
                         [](const auto& info) { return std::string(info.param == Pending::New ? "New" : "Edited"); });

// A box by its number and the count of characters it may hold.
struct Limit {
    int box;
    int size;
};

class BoxLimits : public MainWindowTest, public ::testing::WithParamInterface<Limit> {};

TEST_P(BoxLimits, RefuseTheCharacterBeyondTheFieldSize)
{
    open(kThree);
    const Limit limit = GetParam();
    // One character too many: for DBEdit3, 16 sevens are typed and 15 remain. A digit serves both
    // the name and the phone boxes, so one test covers them all.
    retype(box(limit.box), QString(limit.size + 1, QLatin1Char('7')));
    EXPECT_EQ(box(limit.box)->text(), QString(limit.size, QLatin1Char('7')));
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxLimits,
                         ::testing::Values(Limit{2, 60}, Limit{3, 15}, Limit{4, 15}, Limit{5, 15}, Limit{6, 60}),
                         [](const auto& info) { return "DBEdit" + std::to_string(info.param.box); });

// A long value pasted into each box, as a user copies it from a mail: the
// three phones keep every digit, the name is cut, and an e-mail too long for
// its box is refused whole (cut, it would be another address).
struct LongPaste {
    int box;
    // The column the box is saved to, put straight into the SELECT that checks the file.
    const char* column;
    QString pasted;
    // A null string means that the paste is refused and the box keeps what it had.
    QString stored;
};

class LongPastes : public MainWindowTest, public ::testing::WithParamInterface<LongPaste> {};

TEST_P(LongPastes, ReachTheFileAsTheImporterFitsThem)
{
    const LongPaste c = GetParam();
    open(kThree);
    // Read before the paste, as it is the expected value when the paste is refused.
    const QString before = box(c.box)->text();
    // The click gives the box the focus near its left edge. Ctrl+A then selects the old text, so
    // that the paste replaces it instead of being inserted into it.
    QTest::mouseClick(box(c.box), Qt::LeftButton, {}, QPoint(3, box(c.box)->height() / 2));
    QTest::keyClick(box(c.box), Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(c.pasted);
    pressKey(box(c.box), Qt::Key_V, Qt::ControlModifier);
    clickButton("Button2");  // Gravar

    // isNull() and not isEmpty(), so that an empty string could still be given as a real expected
    // value.
    const QString expected = c.stored.isNull() ? before : c.stored;
    EXPECT_EQ(box(c.box)->text(), expected);
    // The name is read after saving because the case for DBEdit2 changes it, and the row is then
    // found only under the cut name.
    EXPECT_EQ(stored(("SELECT " + std::string(c.column) + " FROM Contatos WHERE Nome = '" + currentName().toStdString() + "'").c_str()),
              expected);
    EXPECT_TRUE(boxes.calls().empty());
}

// The name has 58 + 9 = 67 characters and is cut to 60, ending in " d". The first phone has 19
// characters, over the limit of 15, but fits with 14 once spaces, brackets and hyphen are gone;
// its leading plus stays. The e-mail has 63 characters against 60, so it is refused.
INSTANTIATE_TEST_SUITE_P(Boxes, LongPastes,
    ::testing::Values(
        LongPaste{2, "Nome", QString(58, QLatin1Char('x')) + QStringLiteral(" da Silva"), QString(58, QLatin1Char('x')) + QStringLiteral(" d")},
        LongPaste{3, "Telefone", QStringLiteral("+55 (11) 98765-4321"), QStringLiteral("+5511987654321")},
        LongPaste{4, "TelefoneComercial", QStringLiteral("+55 (11) 3333-4444"), QStringLiteral("+551133334444")},
        LongPaste{5, "Celular", QStringLiteral("(11) 9 8765-4321"), QStringLiteral("11987654321")},
        LongPaste{6, "Email", QStringLiteral("maria.aparecida.dos.santos.oliveira@departamento.exemplo.com.br"), QString()}),
    [](const auto& info) { return "DBEdit" + std::to_string(info.param.box); });

TEST_F(MainWindow, TypingIntoTheIdBoxChangesNothing)
{
    open(kThree);
    const QString id = box(1)->text();
    // A digit, a letter and a sign, and then Backspace: a box that merely filtered out non-digits
    // would let the 9 in, and the key that deletes is refused as well.
    typeInto(box(1), QStringLiteral("9a-"));
    pressKey(box(1), Qt::Key_Backspace);
    EXPECT_EQ(box(1)->text(), id);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_TRUE(boxes.calls().empty());
}

// --- closing ----------------------------------------------------------------

class ClosingWithAChangedContact : public MainWindowTest, public ::testing::WithParamInterface<Pending> {};

TEST_P(ClosingWithAChangedContact, WritesItAndCloses)
{
    open(kThree);
    if (GetParam() == Pending::New)
        clickButton("Button1");
    // The name is still only text in the box, so closing must take it into the field before it
    // writes the contact.
    retype(box(2), QStringLiteral("Zeca"));  // the focus stays in the box

    EXPECT_TRUE(form->close());
    // Comes before the boxes are checked, so that an error reported late is counted too.
    flushReports();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(boxes.calls().empty());
    // An edited contact keeps its place in the file, so Zeca stands where Ana was. A new one is
    // added at the end.
    EXPECT_EQ(storedNames(), GetParam() == Pending::New
                                 ? (QStringList{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla"),
                                                QStringLiteral("Zeca")})
                                 : (QStringList{QStringLiteral("Zeca"), QStringLiteral("Bruno"), QStringLiteral("Carla")}));
}

INSTANTIATE_TEST_SUITE_P(Contacts, ClosingWithAChangedContact, ::testing::Values(Pending::Edited, Pending::New),
                         [](const auto& info) { return std::string(info.param == Pending::New ? "New" : "Edited"); });

// A contact that cannot be written does not keep the window open for good:
// closing asks whether to drop it; Não keeps it as it was.
class ClosingWithANamelessContact : public MainWindowTest,
                                    public ::testing::WithParamInterface<ardelo::MessageBox::Answer> {};

TEST_P(ClosingWithANamelessContact, AsksWhetherToDropIt)
{
    // Only Yes drops the contact. No and NoButton, an answer that chooses neither, both keep the
    // window open.
    const bool drop = GetParam() == ardelo::MessageBox::Answer::Yes;
    open(kThree);
    clickButton("Button1");
    typeInto(box(3), QStringLiteral("5551234"));
    // Has to be set before closing, as the question is asked and answered inside close().
    boxes.answerWith(GetParam());

    // close() returns false when the window refuses to go, which it must do exactly when the
    // contact is kept.
    EXPECT_EQ(form->close(), drop);
    flushReports();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("O contato não pode ser gravado: %1\n\n"
                                                    "Descartar o contato e fechar o Ardelo?").arg(kRequiredName));
    EXPECT_EQ(boxes.calls()[0].caption, QStringLiteral("Atenção!"));
    EXPECT_EQ(boxes.calls()[0].flags, 0x124u);  // Sim and Não, Não the default
    EXPECT_EQ(form->isVisible(), !drop);
    if (!drop) {
        // Refusing to drop the contact must cost nothing: it is still being inserted, its phone is
        // still there, and the focus is on the name it lacks.
        EXPECT_EQ(table().state(), RecordState::Inserting);
        EXPECT_EQ(box(3)->text(), QStringLiteral("5551234"));
        EXPECT_EQ(focused(), box(2));
    }
    EXPECT_EQ(storedNames(), kThree);
}

// Without a name function GoogleTest numbers these cases from 0 in the order given here.
INSTANTIATE_TEST_SUITE_P(Answers, ClosingWithANamelessContact,
                         ::testing::Values(ardelo::MessageBox::Answer::No, ardelo::MessageBox::Answer::NoButton,
                                           ardelo::MessageBox::Answer::Yes));

TEST_F(MainWindow, ClosingWithAnUntouchedNewContactDropsItAndCloses)
{
    open(kThree);
    // Nothing was typed, so there is nothing to lose and the question about dropping the contact
    // is not asked.
    clickButton("Button1");
    EXPECT_TRUE(form->close());
    flushReports();
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(storedNames(), kThree);
}

// --- the link -----------------------------------------------------------------

TEST_F(MainWindow, LinkShowsTheAboutWindowOnlyForAClickInsideIt)
{
    open(kThree);
    // Owned by the test: the form is only given its address and must not delete it.
    AboutDialog about;
    form->setAboutDialog(&about);
    auto* link = form->findChild<QLabel*>(QStringLiteral("StaticText2"));
    ASSERT_NE(link, nullptr);
    const QPoint inside = link->rect().center();

    QTest::mousePress(link, Qt::LeftButton, {}, inside);
    // The point is relative to the link, 20 pixels past its right edge. The press was inside, so
    // this shows that the release decides, as with a button.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 20, inside.y()));
    flushReports();
    EXPECT_FALSE(about.isVisible()) << "released outside the link";

    QTest::mouseClick(link, Qt::LeftButton, {}, inside);
    flushReports();
    EXPECT_TRUE(about.isVisible());
    EXPECT_TRUE(boxes.calls().empty());
}

// The program makes the about window the first time it is asked for, once;
// a window that cannot be made is reported and asked for again next time.
TEST_F(MainWindow, TheAboutWindowIsMadeAtItsFirstShowingOnce)
{
    open(kThree);
    std::unique_ptr<AboutDialog> about;
    int made = 0;
    bool fail = true;
    // The maker captures by reference, so changing `fail` later alters what this same function
    // does at the next call.
    form->setAboutDialogMaker([&]() -> AboutDialog* {
        // Counted before the throw, so a failed attempt counts as well.
        ++made;
        if (fail)
            throw ardelo::Error(QStringLiteral("Sem memória"));
        about = std::make_unique<AboutDialog>();
        // The form gets a plain pointer, while the window stays owned by `about` in the test.
        return about.get();
    });
    EXPECT_EQ(made, 0);

    ardelo::guarded([&] { form->showAbout(); });  // as the link and F1 call it
    flushReports();
    EXPECT_EQ(made, 1);
    ASSERT_EQ(boxes.calls().size(), 1u);
    // The message was thrown without a full stop and is shown with one.
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Sem memória."));

    fail = false;
    // The first round makes the window and the second must reuse it. With the failed attempt that
    // is two calls of the maker for three showings.
    for (int showing = 0; showing < 2; ++showing) {
        ardelo::guarded([&] { form->showAbout(); });
        flushReports();
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->isVisible());
        // Hidden again so that the next round's check proves a new showing and not the old one.
        about->hide();
    }
    EXPECT_EQ(made, 2);
    EXPECT_EQ(boxes.calls().size(), 1u);
}

// The designed navy cannot be read on a dark colour scheme: there the link
// takes the palette's link colour, and goes back to navy on a light one.
TEST_F(MainWindow, LinkColourFollowsTheWindowsBackground)
{
    open(kThree);
    auto* link = form->findChild<QLabel*>(QStringLiteral("StaticText2"));
    ASSERT_NE(link, nullptr);
    const QColor navy(0, 0, 128);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), navy);

    QPalette dark = form->palette();
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    form->setPalette(dark);
    QApplication::processEvents();
    // Both colour groups are checked, since the link must stay readable when the window is not the
    // active one.
    EXPECT_EQ(link->palette().color(QPalette::Active, QPalette::WindowText), QColor(0x8a, 0xb4, 0xf8));
    EXPECT_EQ(link->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(0x8a, 0xb4, 0xf8));

    // Only the background changes from the dark palette. Text and link colours stay as they were,
    // so the return to navy shows that the background alone decides.
    QPalette light = dark;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    form->setPalette(light);
    QApplication::processEvents();
    EXPECT_EQ(link->palette().color(QPalette::WindowText), navy);
}

} // namespace
