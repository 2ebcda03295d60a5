// What a screen reader is given, through Qt's accessibility: the list as a
// list of the names shown, the current one selected and focused; the about
// link as a link with a press action; the search's names. The events as the
// cursor moves need a platform that delivers them: they are read through
// AT-SPI by tests/desktop/screen_reader.sh.
#include "AboutDialog.h"
#include "MainWindowFixture.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>


using ardelo::test::flushReports;
using ardelo::test::MainWindowTest;

namespace {

const QStringList kThree{QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla")};

class Accessibility : public MainWindowTest {};

TEST_F(Accessibility, TheListIsAListOfTheNamesWithTheCurrentOneSelectedAndFocused)
{
    open(kThree);
    QAccessibleInterface* const list = QAccessible::queryAccessibleInterface(grid());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Contatos"));
    ASSERT_GE(list->childCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface* const item = list->child(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), kThree[row]);
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), row);
        EXPECT_EQ(bool(item->state().selected), row == 0) << row;
        EXPECT_FALSE(item->state().focused) << "the list does not have the focus yet";
        EXPECT_TRUE(grid()->rect().contains(grid()->mapFromGlobal(item->rect().center())));
    }
    EXPECT_EQ(list->childAt(list->child(1)->rect().center().x(), list->child(1)->rect().center().y()), list->child(1));

    pressKey(box(2), Qt::Key_F6);
    EXPECT_EQ(list->focusChild(), list->child(0));
    EXPECT_TRUE(list->child(0)->state().focused);
    pressKey(grid(), Qt::Key_Down);
    pressKey(grid(), Qt::Key_Down);
    EXPECT_EQ(list->focusChild(), list->child(2));
    EXPECT_TRUE(list->child(2)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);

    // A name typed into the box is what the row says, as the list shows it.
    retype(box(2), QStringLiteral("Carolina"));
    pressKey(box(2), Qt::Key_F6);
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), QStringLiteral("Carolina"));
}

TEST_F(Accessibility, TheAboutLinkIsALinkWhosePressShowsTheAboutWindow)
{
    open(kThree);
    AboutDialog about;
    form->setAboutDialog(&about);
    auto* const linkWidget = form->findChild<QLabel*>(QStringLiteral("StaticText2"));
    QAccessibleInterface* const link = QAccessible::queryAccessibleInterface(linkWidget);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("Sobre o Ardelo"));
    QAccessibleActionInterface* const actions = link->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    flushReports();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(linkWidget->focusPolicy(), Qt::NoFocus) << "still not a tab stop";
}

TEST_F(Accessibility, TheSearchBoxAndItsGroupHaveNames)
{
    open(kThree);
    QAccessibleInterface* const search = QAccessible::queryAccessibleInterface(form->searchEdit());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->text(QAccessible::Name), QStringLiteral("Pesquisar nome"));
    QAccessibleInterface* const group
        = QAccessible::queryAccessibleInterface(form->findChild<QGroupBox*>(QStringLiteral("GroupBox1")));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Pesquisa"));
}

} // namespace
