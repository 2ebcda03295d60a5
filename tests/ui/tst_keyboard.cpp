// The keys that reach what the Tab cycle leaves out: the list, its context
// menu, the about window, and the three buttons by Alt and a letter.
#include "AboutDialog.h"
#include "MainWindowFixture.h"

#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

using ardelo::RecordState;
using ardelo::test::MainWindowTest;

namespace {

const QStringList kThree{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")};

class Keyboard : public MainWindowTest {
protected:
    // Presses `key` on `target` and returns the entries of the popup menu it
    // opened (closing it), or nothing when none opened.
    QStringList menuOpenedBy(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QStringList entries;
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    entries << action->text();
                menu->close();
            }
        });
        pressKey(target, key, modifiers);
        return entries;
    }
};

TEST_F(Keyboard, F6AndAltLPutTheFocusInTheListAndCtrlTabLeavesIt)
{
    open(kThree);
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_F6), QKeyCombination(Qt::AltModifier, Qt::Key_L)}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        box(3)->setFocus(Qt::OtherFocusReason);
        pressKey(box(3), keys.key(), keys.keyboardModifiers());
        ASSERT_EQ(focused(), grid());

        // Tab still moves through the contacts inside the list.
        pressKey(grid(), Qt::Key_Tab);
        EXPECT_EQ(currentName(), QStringLiteral("Bruno"));
        pressKey(grid(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(currentName(), QStringLiteral("Ana"));
        EXPECT_EQ(focused(), grid());
    }
    // Out of the list to the controls either side of its place in the order.
    pressKey(grid(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), box(1));
    pressKey(box(1), Qt::Key_F6);
    pressKey(grid(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(focused(), form->searchEdit());
    EXPECT_EQ(currentName(), QStringLiteral("Ana"));
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(Keyboard, MenuKeyAndShiftF10OpenTheListsMenu)
{
    open(kThree);
    pressKey(box(1), Qt::Key_F6);
    for (const QStringList& entries : {menuOpenedBy(grid(), Qt::Key_Menu), menuOpenedBy(grid(), Qt::Key_F10, Qt::ShiftModifier)}) {
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.front(), QStringLiteral("Importar contatos..."));
    }
    EXPECT_TRUE(menuOpenedBy(grid(), Qt::Key_F10).isEmpty());
    EXPECT_EQ(currentName(), QStringLiteral("Ana"));
}

TEST_F(Keyboard, F1ShowsTheAboutWindowFromAnyControl)
{
    open(kThree);
    AboutDialog about;
    form->setAboutDialog(&about);
    for (QWidget* from : std::initializer_list<QWidget*>{box(2), grid(), form->searchEdit()}) {
        SCOPED_TRACE(from->objectName().toStdString());
        about.hide();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        from->setFocus(Qt::OtherFocusReason);
        pressKey(from, Qt::Key_F1);
        EXPECT_TRUE(about.isVisible());
    }
}

TEST_F(Keyboard, AltNGAndEPressTheButtonsWhoseCaptionsStayAsDesigned)
{
    open(kThree);
    EXPECT_EQ(button("Button1")->text(), QStringLiteral("Novo"));
    EXPECT_EQ(button("Button2")->text(), QStringLiteral("Gravar"));
    EXPECT_EQ(button("Button3")->text(), QStringLiteral("Excluir"));

    // Each presses at once, before the next key is taken: typing right
    // after Alt+N goes into the new contact.
    pressKey(box(3), Qt::Key_N, Qt::AltModifier);
    typeText(focused(), QStringLiteral("Zeca"));
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(box(2)->text(), QStringLiteral("Zeca"));
    pressKey(box(2), Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(table().state(), RecordState::Browsing);
    EXPECT_EQ(storedNames(), (QStringList{"Ana", "Bruno", "Carla", "Zeca"}));

    boxes.answerWith(ardelo::MessageBox::Answer::Yes);
    pressKey(box(2), Qt::Key_E, Qt::AltModifier);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Tem certeza que deseja excluir o contato Zeca?"));
    EXPECT_EQ(storedNames(), kThree);

    // From the list as from anywhere: the new contact is not dropped by the
    // list's leaving.
    pressKey(box(2), Qt::Key_F6);
    pressKey(grid(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(table().state(), RecordState::Inserting);
    EXPECT_EQ(focused(), box(2));
}

// Escape drops the pending contact wherever the focus is, as the list does:
// also on a button (where a click on "Gravar" leaves it after a refused
// save) and in the search box.
TEST_F(Keyboard, EscapeOnAButtonOrInTheSearchBoxDropsThePendingContact)
{
    open(kThree);
    for (const char* where : {"Button1", "Button2", "Button3", "Edit1"}) {
        SCOPED_TRACE(where);
        typeInto(box(3), QStringLiteral("5555-0101"));
        ASSERT_EQ(table().state(), RecordState::Editing);
        QWidget* const target = form->findChild<QWidget*>(QLatin1StringView(where));
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::OtherFocusReason);
        pressKey(target, Qt::Key_Escape);
        EXPECT_EQ(table().state(), RecordState::Browsing);
        EXPECT_EQ(box(3)->text(), QString());
        EXPECT_EQ(currentName(), QStringLiteral("Ana"));
    }
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(storedNames(), kThree);
}

} // namespace
