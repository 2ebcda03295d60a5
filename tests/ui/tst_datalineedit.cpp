// The data-bound box against a real phone book: when a change starts
// editing, what is refused, the limits, Escape, putting the text into the
// field and what happens when the field refuses it.
#include "ControlsHost.h"
#include "table/Field.h"
#include "MessageBoxRecorder.h"
#include "PhoneBookFixture.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using ardelo::RecordState;
using ardelo::test::ControlsHost;
using ardelo::test::MessageBoxRecorder;
using ardelo::test::PhoneBookFile;
using ardelo::test::flushReports;
using ardelo::test::typeText;

namespace {

const QStringList kNames{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")};

// Counts pieces, not UTF-16 units: 60 emoji make a string of size 120, because each one is a
// surrogate pair.
QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Opens the box's context menu and triggers the action whose text begins
// with Qt's line-edit text `qtLabel` in the language of Qt's texts (when it
// is enabled). Returns whether it was enabled.
bool useContextMenu(DataLineEdit* box, const char* qtLabel)
{
    // Looks the label up the same way Qt does, so it matches in whatever language is loaded.
    // Without a translation the English text comes back, with its & mark.
    const QString label = QCoreApplication::translate("QLineEdit", qtLabel);
    bool enabled = false;
    bool found = false;
    // Set up before the event is sent because it has to run while the menu is open; found and
    // enabled are read as soon as sendEvent returns.
    QTimer::singleShot(0, box, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (QAction* action : menu->actions()) {
            // The start is compared because Qt may add the shortcut after the label.
            if (action->text().startsWith(label)) {
                found = true;
                // Read before triggering, since the action itself can change whether it is still
                // enabled.
                enabled = action->isEnabled();
                if (enabled)
                    action->trigger();
            }
        }
        // Closes the menu even when the action was disabled, so that it does not stay open over
        // the next steps.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), box->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(box, &event);
    // Also fails when no menu opened at all, so a false result from a missing action is not
    // mistaken for a disabled one.
    EXPECT_TRUE(found) << label.toStdString();
    return enabled;
}

// Holds just the recorder. Each test makes its own file and host, because some need contacts, some
// an empty file and one a read-only file.
class DataLineEditTest : public ::testing::Test {
protected:
    MessageBoxRecorder boxes;
};

// --- what starts editing ----------------------------------------------------

struct ChangeKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString expectedText;  // of the name box after the key, "Ana" selected whole first
};

class ChangeKeyTest : public DataLineEditTest, public ::testing::WithParamInterface<ChangeKey> {};

TEST_P(ChangeKeyTest, StartsEditingTheCurrentContactAndTakesTheChange)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    // Needed by the paste cases, but set for each key so that the starting point is the same.
    QGuiApplication::clipboard()->setText(QStringLiteral("Zé"));
    host.nome->setFocus(Qt::TabFocusReason);  // selects "Ana"
    host.nome->setCursorPosition(3);
    // Leaves "A" outside the selection. Starting to edit has to keep the selection, or the key
    // would act on other text: "x" must give "Ax" and a paste "AZé".
    host.nome->setSelection(1, 2);            // "na"
    ASSERT_EQ(host.table.state(), RecordState::Browsing);

    QTest::keyClick(host.nome, GetParam().key, GetParam().modifiers);

    EXPECT_EQ(host.table.state(), RecordState::Editing);
    EXPECT_EQ(host.nome->text(), GetParam().expectedText);
    EXPECT_TRUE(host.nome->isChanged());
}

// Backspace and Delete each remove the two selected characters, not one, so both leave "A". Cut
// does the same, and must start editing just as a letter does.
INSTANTIATE_TEST_SUITE_P(Keys, ChangeKeyTest,
    ::testing::Values(ChangeKey{"Letter", Qt::Key_X, Qt::NoModifier, QStringLiteral("Ax")},
                      ChangeKey{"Backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("A")},
                      ChangeKey{"Delete", Qt::Key_Delete, Qt::NoModifier, QStringLiteral("A")},
                      ChangeKey{"CtrlV", Qt::Key_V, Qt::ControlModifier, QStringLiteral("AZé")},
                      ChangeKey{"ShiftInsert", Qt::Key_Insert, Qt::ShiftModifier, QStringLiteral("AZé")},
                      ChangeKey{"CtrlX", Qt::Key_X, Qt::ControlModifier, QStringLiteral("A")}),
    [](const ::testing::TestParamInfo<ChangeKey>& info) { return std::string(info.param.name); });

TEST_F(DataLineEditTest, TypingAnAccentedCharacterStartsEditing)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    host.nome->setFocus(Qt::MouseFocusReason);
    // Puts the cursor after "Ana" with nothing selected, so the new character is added at the end.
    host.nome->end(false);

    typeText(host.nome, QStringLiteral("é"));

    EXPECT_EQ(host.table.state(), RecordState::Editing);
    EXPECT_EQ(host.nome->text(), QStringLiteral("Anaé"));
}

TEST_F(DataLineEditTest, TypingIntoAnEmptyTableStartsANewContact)
{
    PhoneBookFile book;
    ControlsHost host(book.path());
    host.nome->setFocus(Qt::MouseFocusReason);

    // There is no contact to edit, so the first letter starts a new one. That letter must survive
    // the change of state, hence the check for the full "Dora".
    typeText(host.nome, QStringLiteral("Dora"));

    EXPECT_EQ(host.table.state(), RecordState::Inserting);
    EXPECT_EQ(host.nome->text(), QStringLiteral("Dora"));
}

TEST_F(DataLineEditTest, CopyMovingAndEnterStartNothing)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    host.nome->setFocus(Qt::TabFocusReason);

    // Ctrl+C comes first, while the text selected on entry is still selected; the arrow keys after
    // it would undo the selection. Ctrl+Z has nothing to undo and must not start editing either.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Right, Qt::NoModifier},
        {Qt::Key_Home, Qt::NoModifier},   {Qt::Key_End, Qt::ShiftModifier}, {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Up, Qt::NoModifier}};
    for (const auto& [key, modifiers] : keys)
        QTest::keyClick(host.nome, key, modifiers);

    EXPECT_EQ(host.table.state(), RecordState::Browsing);
    EXPECT_EQ(host.nome->text(), QStringLiteral("Ana"));
    EXPECT_FALSE(host.nome->isChanged());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Ana"));  // Ctrl+C did copy
}

TEST_F(DataLineEditTest, ContextMenuPasteAsksToEditFirst)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    QGuiApplication::clipboard()->setText(QStringLiteral("Beatriz"));
    host.nome->setFocus(Qt::TabFocusReason);  // "Ana" selected

    // The label is Qt's own source text, & included. Pasting from the menu has to start editing
    // just as Ctrl+V does.
    EXPECT_TRUE(useContextMenu(host.nome, "&Paste"));

    EXPECT_EQ(host.table.state(), RecordState::Editing);
    EXPECT_EQ(host.nome->text(), QStringLiteral("Beatriz"));
}

TEST_F(DataLineEditTest, ContextMenuOfTheIdBoxOffersNoChange)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    // With an empty clipboard, Paste would be disabled anyway; with text there, the box itself
    // must be the reason.
    QGuiApplication::clipboard()->setText(QStringLiteral("42"));
    // Entering by Tab selects the number, so Cut is not disabled merely for lack of a selection,
    // and Copy has something to work on.
    host.id->setFocus(Qt::TabFocusReason);

    EXPECT_FALSE(useContextMenu(host.id, "&Paste"));
    EXPECT_FALSE(useContextMenu(host.id, "Cu&t"));
    EXPECT_TRUE(useContextMenu(host.id, "&Copy"));
    EXPECT_EQ(host.table.state(), RecordState::Browsing);
}

TEST_F(DataLineEditTest, ContactLockedElsewhereRefusesTheKeyAndReportsWhy)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    // A second table on the same file plays another user who is already editing.
    ardelo::ContactTable other;
    ardelo::test::openTable(other, book.path());
    other.StartEdit();  // holds the lock on "Ana"
    host.nome->setFocus(Qt::TabFocusReason);

    // The letter is held back until editing has started. As the lock is taken, editing does not
    // start and the text stays "Ana".
    QTest::keyClick(host.nome, Qt::Key_X);
    flushReports();

    EXPECT_EQ(host.table.state(), RecordState::Browsing);
    EXPECT_EQ(host.nome->text(), QStringLiteral("Ana"));
    EXPECT_EQ(boxes.calls().size(), 1u);
}

// --- what is refused -------------------------------------------------------------

TEST_F(DataLineEditTest, ReadOnlyTableRefusesEverythingSilently)
{
    PhoneBookFile book(kNames);
    // Done before the host opens the file, so that the table finds it read-only from the start.
    book.makeReadOnly();
    ControlsHost host(book.path(), ardelo::test::FileModes::Bind);
    ASSERT_TRUE(host.table.isReadOnly());
    QGuiApplication::clipboard()->setText(QStringLiteral("Zé"));
    host.nome->setFocus(Qt::TabFocusReason);

    typeText(host.nome, QStringLiteral("xé"));
    QTest::keyClick(host.nome, Qt::Key_Backspace);
    QTest::keyClick(host.nome, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(host.nome, Qt::Key_X, Qt::ControlModifier);
    // The menu must offer no paste either, although the clipboard has text.
    EXPECT_FALSE(useContextMenu(host.nome, "&Paste"));
    flushReports();

    EXPECT_EQ(host.nome->text(), QStringLiteral("Ana"));
    EXPECT_EQ(host.table.state(), RecordState::Browsing);
    // Nothing is reported here, unlike the locked contact above, where the refused key gives one
    // report.
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(DataLineEditTest, IdBoxNeverChangesInAnyState)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    const QString number = host.id->text();
    // An empty box would make the later comparisons say little, so the number must be there first.
    ASSERT_FALSE(number.isEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("77"));

    // Runs once while browsing and once after an edit has begun in the name box, since an open
    // edit must not make the ID changeable.
    for (const bool editing : {false, true}) {
        if (editing) {
            host.nome->setFocus(Qt::TabFocusReason);
            typeText(host.nome, QStringLiteral("x"));
            ASSERT_EQ(host.table.state(), RecordState::Editing);
        }
        host.id->setFocus(Qt::TabFocusReason);
        // Digits are refused as well as letters and signs: the box is closed to change, not merely
        // limited to numbers.
        typeText(host.id, QStringLiteral("12a-+"));
        QTest::keyClick(host.id, Qt::Key_Backspace);
        QTest::keyClick(host.id, Qt::Key_Delete);
        QTest::keyClick(host.id, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(host.id, Qt::Key_X, Qt::ControlModifier);

        EXPECT_EQ(host.id->text(), number) << "editing " << editing;
        EXPECT_FALSE(host.id->isChanged());
    }
    flushReports();
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(DataLineEditTest, IdBoxIsRightAlignedOnlyWithoutTheFocus)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    host.nome->setFocus(Qt::MouseFocusReason);

    EXPECT_TRUE(host.id->alignment() & Qt::AlignRight);
    EXPECT_TRUE(host.nome->alignment() & Qt::AlignLeft);
    // With the focus the number moves to the left, and leaving the box puts it back on the right.
    host.id->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(host.id->alignment() & Qt::AlignLeft);
    ardelo::test::pressTab(host.id);
    EXPECT_TRUE(host.id->alignment() & Qt::AlignRight);
}

// --- limits ---------------------------------------------------------------------------

struct Limit {
    const char* name;
    const char* field;
    QString piece;  // one character, typed again and again
    // Counted in characters, so an emoji made of two UTF-16 units counts as one.
    int size;
};

class LimitTest : public DataLineEditTest, public ::testing::WithParamInterface<Limit> {};

TEST_P(LimitTest, TypingStopsAtTheFieldSizeInCharacters)
{
    PhoneBookFile book;
    ControlsHost host(book.path());
    DataLineEdit* box = QString::fromLatin1(GetParam().field) == QStringLiteral("Nome") ? host.nome : host.telefone;
    box->setFocus(Qt::MouseFocusReason);

    // One piece more than fits, so the last must be refused: of 61 typed, 60 remain.
    typeText(box, repeated(GetParam().piece, GetParam().size + 1));
    EXPECT_EQ(box->text(), repeated(GetParam().piece, GetParam().size));

    // A character typed in the middle of a full box is refused too.
    box->setCursorPosition(int(GetParam().piece.size()));
    // The cursor stands after one whole piece, two units along for the emoji, so the character is
    // tried between two pieces and not inside a surrogate pair.
    typeText(box, QStringLiteral("#"));
    EXPECT_EQ(box->text(), repeated(GetParam().piece, GetParam().size));
}

TEST_P(LimitTest, AHugePasteKeepsTheFirstCharacters)
{
    PhoneBookFile book;
    ControlsHost host(book.path());
    DataLineEdit* box = QString::fromLatin1(GetParam().field) == QStringLiteral("Nome") ? host.nome : host.telefone;
    box->setFocus(Qt::MouseFocusReason);
    // Over a million pieces, far beyond the field's size. The cut must fall between characters,
    // without leaving half an emoji at the end.
    QGuiApplication::clipboard()->setText(repeated(GetParam().piece, 1 << 20));

    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);

    EXPECT_EQ(box->text(), repeated(GetParam().piece, GetParam().size));
    // The table was empty, so the paste itself started the new contact.
    EXPECT_EQ(host.table.state(), RecordState::Inserting);
}

// The pieces tell the ways of counting apart: "ç" takes two bytes in UTF-8 and the emoji two
// UTF-16 units, yet 60 of either must fit, as with plain letters.
INSTANTIATE_TEST_SUITE_P(Fields, LimitTest,
    ::testing::Values(Limit{"NomeAscii", "Nome", QStringLiteral("a"), 60},
                      Limit{"NomeAccented", "Nome", QStringLiteral("ç"), 60},
                      Limit{"NomeBeyondBmp", "Nome", QStringLiteral("\U0001F600"), 60},
                      Limit{"Telefone", "Telefone", QStringLiteral("9"), 15},
                      Limit{"TelefoneAccented", "Telefone", QStringLiteral("é"), 15}),
    [](const ::testing::TestParamInfo<Limit>& info) { return std::string(info.param.name); });

TEST_F(DataLineEditTest, PasteIntoAPartlyFilledBoxKeepsWhatFits)
{
    PhoneBookFile book;
    ControlsHost host(book.path());
    host.telefone->setFocus(Qt::MouseFocusReason);
    typeText(host.telefone, QStringLiteral("1234567890"));
    host.telefone->setCursorPosition(5);
    QGuiApplication::clipboard()->setText(QStringLiteral("abcdefgh"));

    // Ten characters are there and 15 fit, so five of the eight pasted ones go in at the cursor.
    // The cut falls on the pasted text, and "67890" after it is kept.
    QTest::keyClick(host.telefone, Qt::Key_V, Qt::ControlModifier);

    EXPECT_EQ(host.telefone->text(), QStringLiteral("12345abcde67890"));
}

// A phone that would go over the box loses its spacing and punctuation (a
// leading + kept) before any digit, whether pasted or typed; only what still
// does not fit is cut, where the new characters came in.
struct PhoneFit {
    const char* name;
    QString before;     // the box's text, typed first
    int cursor;         // where the paste goes
    QString pasted;
    QString expected;
    // Counted in the resulting text, after spacing and punctuation have gone, so it can be less
    // than the starting cursor plus the pasted length.
    int expectedCursor;
};

class PhoneFitTest : public DataLineEditTest, public ::testing::WithParamInterface<PhoneFit> {};

TEST_P(PhoneFitTest, PasteKeepsEveryDigitItCan)
{
    const PhoneFit c = GetParam();
    PhoneBookFile book;
    ControlsHost host(book.path());
    host.telefone->setFocus(Qt::MouseFocusReason);
    // Each starting text fits the box, so it stays as typed, punctuation included, until the
    // paste.
    typeText(host.telefone, c.before);
    host.telefone->setCursorPosition(c.cursor);
    QGuiApplication::clipboard()->setText(c.pasted);

    QTest::keyClick(host.telefone, Qt::Key_V, Qt::ControlModifier);

    EXPECT_EQ(host.telefone->text(), c.expected);
    EXPECT_EQ(host.telefone->cursorPosition(), c.expectedCursor);
}

// SurplusGoesWhereItCameIn: "(11) 4321" shrinks to "11" and "4321", six characters, which leaves
// room for nine. The paste holds 13 digits, so "987651234" goes between them and the cursor ends
// at 2 + 9 = 11. Text that fits as written, such as "(11) 3333-4444" with 14 characters, keeps its
// punctuation.
INSTANTIATE_TEST_SUITE_P(Pastes, PhoneFitTest,
    ::testing::Values(
        PhoneFit{"IntoAnEmptyBox", "", 0, QStringLiteral("+55 (11) 98765-4321"), QStringLiteral("+5511987654321"), 14},
        PhoneFit{"ThatFitsStaysAsWritten", "", 0, QStringLiteral("(11) 3333-4444"), QStringLiteral("(11) 3333-4444"), 14},
        PhoneFit{"PlusOnlyAtTheStart", "", 0, QStringLiteral(" +1 (555) 010-9999 "), QStringLiteral("+15550109999"), 12},
        PhoneFit{"LettersAreKept", "", 0, QStringLiteral("0800 FALE-CONOSCO"), QStringLiteral("0800FALECONOSCO"), 15},
        PhoneFit{"TooManyDigitsAreCutAtTheirEnd", "", 0, QStringLiteral("0055 11 91234 5678 99"), QStringLiteral("005511912345678"), 15},
        PhoneFit{"CompactsWhatWasThereToo", QStringLiteral("(11) "), 5, QStringLiteral("98765-4321 r. 12"), QStringLiteral("11987654321r12"), 14},
        PhoneFit{"CursorStaysAfterThePaste", QStringLiteral("(11) -4321"), 5, QStringLiteral("9 8765 r."), QStringLiteral("1198765r4321"), 8},
        PhoneFit{"SurplusGoesWhereItCameIn", QStringLiteral("(11) 4321"), 5, QStringLiteral("98765 12345 678"), QStringLiteral("119876512344321"), 11}),
    [](const ::testing::TestParamInfo<PhoneFit>& info) { return std::string(info.param.name); });

TEST_F(DataLineEditTest, TypingPastAFullPhoneDropsItsPunctuationFirst)
{
    PhoneBookFile book;
    ControlsHost host(book.path());
    host.telefone->setFocus(Qt::MouseFocusReason);

    // "+55 (11) 98765-" fills the 15 places exactly. The next "4" makes the box shrink to
    // "+5511987654", and the remaining digits then fit, giving 14 characters.
    typeText(host.telefone, QStringLiteral("+55 (11) 98765-4321"));

    EXPECT_EQ(host.telefone->text(), QStringLiteral("+5511987654321"));
    EXPECT_EQ(host.telefone->cursorPosition(), 14);
}

// Lines copied from a mail or a spreadsheet's cells come into the one-line
// box as one line, the cursor after them, and so reach the field and the file.
TEST_F(DataLineEditTest, PasteOfSeveralLinesComesInAsOne)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    host.nome->setFocus(Qt::MouseFocusReason);
    host.nome->setCursorPosition(2);  // "An|a"
    // The pair \r\n becomes one space, and so do the tab and the single \n. That makes "x Silva Jr
    // y", 12 characters put in at position 2, so the cursor ends at 14.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\r\nSilva\tJr\ny"));

    QTest::keyClick(host.nome, Qt::Key_V, Qt::ControlModifier);

    EXPECT_EQ(host.nome->text(), QStringLiteral("Anx Silva Jr ya"));
    EXPECT_EQ(host.nome->cursorPosition(), 14);
    // The box still has the focus, so writing must first take the joined line from it.
    host.table.WritePending();
    EXPECT_EQ(book.storedNames().value(0), QStringLiteral("Anx Silva Jr ya"));
}

// --- Escape, putting the text into the field ---------------------------------------------

TEST_F(DataLineEditTest, EscapeReloadsFromTheFieldAndKeepsTheRecordPending)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    host.nome->setFocus(Qt::TabFocusReason);
    typeText(host.nome, QStringLiteral("Amanda"));
    ardelo::test::pressTab(host.nome);  // puts "Amanda" into the field
    // Entering with the mouse reason and moving to the end keeps "Amanda", so " Souza" is added
    // and the box now differs from the field.
    host.nome->setFocus(Qt::MouseFocusReason);
    host.nome->end(false);
    typeText(host.nome, QStringLiteral(" Souza"));

    // The box goes back to what the field holds, "Amanda", not to the "Ana" in the file. The
    // record as a whole stays pending, unlike with Escape in the list.
    QTest::keyClick(host.nome, Qt::Key_Escape);

    EXPECT_EQ(host.nome->text(), QStringLiteral("Amanda"));
    EXPECT_EQ(host.nome->selectedText(), QStringLiteral("Amanda"));
    EXPECT_FALSE(host.nome->isChanged());
    EXPECT_EQ(host.table.state(), RecordState::Editing);
    EXPECT_TRUE(host.table.modified());
}

TEST_F(DataLineEditTest, LeavingAChangedBoxPutsItsTextIntoTheField)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    host.nome->setFocus(Qt::TabFocusReason);
    typeText(host.nome, QStringLiteral("Amélia"));
    // Typing has started the edit, but the field does not have the text yet, so the record does
    // not count as modified until the box is left.
    EXPECT_FALSE(host.table.modified());

    ardelo::test::pressTab(host.nome);

    EXPECT_EQ(QApplication::focusWidget(), host.telefone);
    EXPECT_EQ(host.table.fieldByName(QStringLiteral("Nome")).text(), QStringLiteral("Amélia"));
    EXPECT_TRUE(host.table.modified());
    EXPECT_EQ(host.table.row(host.table.currentRow()).nome, QStringLiteral("Amélia"));  // the list shows it
    EXPECT_EQ(book.storedNames(), kNames);  // not written yet
}

TEST_F(DataLineEditTest, SettlingWhileTheBoxHasTheFocusPutsAndWritesItsText)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    host.nome->setFocus(Qt::TabFocusReason);
    typeText(host.nome, QStringLiteral("Amélia"));

    // No box has been left, so the table has to get the text from the focused one before it
    // writes. Otherwise the old name would stay in the file.
    host.table.SettlePending();

    EXPECT_EQ(host.table.state(), RecordState::Browsing);
    EXPECT_EQ(book.storedNames().value(0), QStringLiteral("Amélia"));
    EXPECT_FALSE(host.nome->isChanged());
}

TEST_F(DataLineEditTest, TextFromTheRecordNeverCountsAsAChange)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    host.nome->setFocus(Qt::MouseFocusReason);

    host.table.MoveBy(1);
    EXPECT_EQ(host.nome->text(), QStringLiteral("Bruno"));
    // If loaded text counted as a change, leaving the box would try to put it into the field while
    // browsing, which the field refuses.
    ardelo::test::pressTab(host.nome);

    EXPECT_FALSE(host.nome->isChanged());
    EXPECT_EQ(host.table.state(), RecordState::Browsing);
    EXPECT_FALSE(host.table.modified());
}

// A name longer than the box is shown from its beginning, as the list
// shows it, whether the box has the focus or not.
TEST_F(DataLineEditTest, ALongTextFromTheRecordIsShownFromItsStart)
{
    // Ten times six characters less the final space is 59, just inside the 60 that a name may
    // have.
    const QString longName = repeated(QStringLiteral("Maria "), 10).trimmed();
    PhoneBookFile book({QStringLiteral("Ana"), longName});
    ControlsHost host(book.path());
    // The text must really be wider than the box, or it would be shown from its start whatever the
    // cursor did.
    ASSERT_GT(host.nome->fontMetrics().horizontalAdvance(longName), host.nome->width());

    host.table.MoveBy(1);
    ASSERT_EQ(host.nome->text(), longName);
    // The box scrolls to keep its cursor in view: at 0, the name's start.
    EXPECT_EQ(host.nome->cursorPosition(), 0);

    // Repeated with the focus in the box. Moving away and back makes it load the long name again.
    host.nome->setFocus(Qt::MouseFocusReason);
    host.table.MoveBy(-1);
    host.table.MoveBy(1);
    EXPECT_EQ(host.nome->cursorPosition(), 0);
}

TEST_F(DataLineEditTest, KeyboardEntrySelectsAllAndAClickDoesNot)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    host.id->setFocus(Qt::MouseFocusReason);

    ardelo::test::pressTab(host.id);
    EXPECT_EQ(QApplication::focusWidget(), host.nome);
    EXPECT_EQ(host.nome->selectedText(), QStringLiteral("Ana"));

    // Leaves the name box first, so that the click after it truly enters the box.
    QTest::mouseClick(host.telefone, Qt::LeftButton);
    QTest::mouseClick(host.nome, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(QApplication::focusWidget(), host.nome);
    EXPECT_FALSE(host.nome->hasSelectedText());

    // Goes backwards to the ID box, which must select its text just as going forwards does.
    ardelo::test::pressTab(host.nome, true);
    EXPECT_EQ(host.id->selectedText(), host.id->text());
}

// --- the field refuses the text ------------------------------------------------------------

struct Refusal {
    const char* name;
    bool startEditing;  // type into the name box first
    bool intoId;        // set the ID box's text (else the name box's)
    const char* message;
};

class RefusalTest : public DataLineEditTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, BoxSelectsItsTextTakesTheFocusBackAndTheErrorIsReported)
{
    PhoneBookFile book(kNames);
    ControlsHost host(book.path());
    if (GetParam().startEditing) {
        host.nome->setFocus(Qt::TabFocusReason);
        typeText(host.nome, QStringLiteral("x"));
        // Leaving the name box puts "x" into its field, so the later report can come only from the
        // ID box.
        ardelo::test::pressTab(host.nome);
    }
    DataLineEdit* box = GetParam().intoId ? host.id : host.nome;
    box->setFocus(Qt::MouseFocusReason);
    box->setText(QStringLiteral("99"));  // set by code: a change the field may refuse

    // Tab moves the focus on, the field refuses the text, and the box must call the focus back
    // with everything selected, ready to be overtyped.
    ardelo::test::pressTab(box);
    flushReports();

    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(box->selectedText(), QStringLiteral("99"));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QString::fromUtf8(GetParam().message));
}

// The two cases fail for different reasons: the ID field refuses changes even during an edit,
// while the name field refuses because text set by code, unlike a key, does not start editing.
INSTANTIATE_TEST_SUITE_P(Fields, RefusalTest,
    ::testing::Values(Refusal{"IdWhileEditing", true, true, "Field 'ID' cannot be modified."},
                      Refusal{"NameWhileBrowsing", false, false, "Table1: Not in edit or insert mode."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

} // namespace
