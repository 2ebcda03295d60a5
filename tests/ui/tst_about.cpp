// The about window: its design, showing and hiding, its place on the screen
// and the keyboard.
#include "AboutDialog.h"
#include "PictureWidget.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Searches all descendants by object name and type, so a widget of another class under that name
// also gives null. The EXPECT only records the failure and null is still returned, so a test that
// dereferences the result asserts on it first.
template <class Widget = QWidget>
Widget* child(const AboutDialog& box, const char* name)
{
    auto* widget = box.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QPushButton* okButton(const AboutDialog& box)
{
    return child<QPushButton>(box, "OKButton");
}

// Counts over the whole application, not one box, so a second dialog opened by mistake would show
// up here. Hidden dialogs don't count.
int visibleAboutDialogs()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<AboutDialog*>(widget) && widget->isVisible())
            ++count;
    return count;
}

// ASSERT needs a void function and leaves only this helper: when activation times out the test is
// marked failed, but the caller carries on.
void showAndWait(AboutDialog& box)
{
    box.showAbout();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
}

TEST(AboutDialogDesign, WindowIsAFixedModelessDialogWithACloseBox)
{
    AboutDialog box;
    EXPECT_EQ(box.objectName(), QStringLiteral("AboutBox"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Sobre o Ardelo"));
    EXPECT_EQ(box.size(), QSize(298, 213));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(box.minimumSize(), QSize(298, 213));
    EXPECT_EQ(box.maximumSize(), QSize(298, 213));
    EXPECT_FALSE(box.isModal());
    EXPECT_TRUE(box.isHidden());
    EXPECT_EQ(box.parent(), nullptr);

    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST(AboutDialogDesign, ControlsStandAtTheirPlaces)
{
    AboutDialog box;
    auto* panel = child<QFrame>(box, "Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &box);
    EXPECT_EQ(panel->geometry(), QRect(8, 8, 281, 161));
    EXPECT_EQ(panel->lineWidth(), 1);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);

    auto* icon = child<PictureWidget>(box, "ProgramIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->parentWidget(), panel);
    EXPECT_EQ(icon->geometry(), QRect(104, 8, 64, 64));
    EXPECT_TRUE(icon->stretch());
    EXPECT_EQ(icon->image().size(), QSize(64, 64));

    QPushButton* ok = okButton(box);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->parentWidget(), &box);
    EXPECT_EQ(ok->geometry(), QRect(111, 180, 75, 25));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());

    // The tops are in the panel's coordinates, since each label is a child of the panel.
    struct Line {
        const char* name;
        int top;
        int height;
        QString text;
        int pointSize;
    };
    const Line lines[] = {
        {"Label1", 76, 24, QStringLiteral("Ardelo"), 14},
        {"Label2", 104, 13, QStringLiteral("Versão 1.0 (04/2012)"), 8},
        {"Label3", 120, 13, QStringLiteral("Equipe Ardelo"), 8},
        {"Label4", 136, 13, QStringLiteral("www.ardelo.com.br"), 8},
    };
    for (const Line& line : lines) {
        auto* label = child<QLabel>(box, line.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget(), panel) << line.name;
        EXPECT_EQ(label->text(), line.text) << line.name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << line.name;
        // pointSize() gives -1 for a font sized in pixels, so this also requires the size to be
        // set in points.
        EXPECT_EQ(label->font().pointSize(), line.pointSize) << line.name;
        EXPECT_EQ(label->y(), line.top) << line.name;
        EXPECT_EQ(label->height(), line.height) << line.name;
        // Centred on the panel's middle and wide enough for its text.
        EXPECT_NEAR(label->geometry().center().x(), 141, 1) << line.name;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(line.text)) << line.name;
    }
}

TEST(AboutDialog, ShowingActivatesItWithTheFocusOnOk)
{
    AboutDialog box;
    showAndWait(box);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.isActiveWindow());
    // The focus widget is application-wide and depends on the active window, hence the wait before
    // this check.
    EXPECT_EQ(QApplication::focusWidget(), okButton(box));
}

// `what` becomes part of the test's name as well as the failure text, so it must be unique and
// hold only letters, digits and underscores. `hides` is the state expected right after `act`.
struct KeyOrClick {
    const char* what;
    std::function<void(AboutDialog&)> act;
    bool hides;
};

class AboutDialogClosing : public ::testing::TestWithParam<KeyOrClick> {};

TEST_P(AboutDialogClosing, HidesOrStays)
{
    AboutDialog box;
    showAndWait(box);
    // No events are processed between the action and the check, so the box must hide within the
    // call itself.
    GetParam().act(box);
    EXPECT_EQ(box.isHidden(), GetParam().hides) << GetParam().what;

    // Hidden, the window is still there and shows again with the same content.
    box.showAbout();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(okButton(box)->text(), QStringLiteral("OK"));
}

// A plain QDialog hides on Escape; the two Escape cases pin that this one stays, whether the key
// goes to the button or to the window. CloseBox closes through the window handle, which exists
// only once the box has been shown.
INSTANTIATE_TEST_SUITE_P(Actions, AboutDialogClosing, ::testing::Values(
    KeyOrClick{"ClickOk", [](AboutDialog& box) { QTest::mouseClick(okButton(box), Qt::LeftButton); }, true},
    KeyOrClick{"ReturnOnOk", [](AboutDialog& box) { QTest::keyClick(okButton(box), Qt::Key_Return); }, true},
    KeyOrClick{"EnterOnTheWindow", [](AboutDialog& box) { QTest::keyClick(&box, Qt::Key_Enter, Qt::KeypadModifier); }, true},
    KeyOrClick{"CloseBox", [](AboutDialog& box) { box.windowHandle()->close(); }, true},
    KeyOrClick{"EscapeOnOk", [](AboutDialog& box) { QTest::keyClick(okButton(box), Qt::Key_Escape); }, false},
    KeyOrClick{"EscapeOnTheWindow", [](AboutDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false}),
    [](const ::testing::TestParamInfo<KeyOrClick>& info) { return std::string(info.param.what); });

TEST(AboutDialogPlace, CentredPlaceRoundsTowardZeroAndStaysOnTheScreen)
{
    struct Case {
        QRect screen;
        QSize outer;
        QPoint expected;
    };
    // First case: (1280 - 304) / 2 = 488 and (1024 - 243) / 2 = 390.5, cut to 390. In the third
    // the window is larger than the screen, so -52 and -71 become 0. The fourth adds the screen's
    // own left edge: 1920 + 250 = 2170.
    const Case cases[] = {
        {QRect(0, 0, 1280, 1024), QSize(304, 243), QPoint(488, 390)},
        {QRect(0, 0, 1025, 769), QSize(300, 240), QPoint(362, 264)},
        {QRect(0, 0, 200, 100), QSize(304, 243), QPoint(0, 0)},
        {QRect(1920, 0, 800, 600), QSize(300, 200), QPoint(2170, 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AboutDialog::centredPlace(c.screen, c.outer), c.expected)
            << c.screen.width() << "x" << c.screen.height();
}

TEST(AboutDialogPlace, FirstShowingCentresTheOuterWindowOnThePrimaryScreen)
{
    AboutDialog box;
    showAndWait(box);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame counts in the centring, so the outer rectangle is measured, against the full
    // screen rather than the area free of task bars.
    const QRect outer = box.frameGeometry();
    EXPECT_EQ(outer.left(), screen.left() + (screen.width() - outer.width()) / 2);
    EXPECT_EQ(outer.top(), screen.top() + (screen.height() - outer.height()) / 2);
}

TEST(AboutDialogPlace, LaterShowingsKeepWhereItWasHidden)
{
    AboutDialog box;
    showAndWait(box);
    box.move(37, 51);
    QTest::mouseClick(okButton(box), Qt::LeftButton);
    // If the box were still visible, the next showing would not be a reopening and the position
    // check would prove nothing.
    ASSERT_TRUE(box.isHidden());

    showAndWait(box);
    EXPECT_EQ(box.pos(), QPoint(37, 51));
}

TEST(AboutDialogPlace, ShowingTwiceLeavesOneWindowInFront)
{
    AboutDialog box;
    showAndWait(box);
    // Taken before the second call, to show that showing a visible box does not move it.
    const QPoint place = box.pos();
    box.showAbout();
    EXPECT_EQ(visibleAboutDialogs(), 1);
    EXPECT_EQ(box.pos(), place);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
}

TEST(AboutDialog, SharesTheOwnersTaskBarEntry)
{
    QWidget owner;
    owner.show();
    // Once exposed, the owner has a window handle; without one the last comparison could pass as
    // null against null.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    AboutDialog box;
    // The owner is set before the first showing, so the link is checked on the window that showing
    // creates.
    box.setOwnerWindow(&owner);
    showAndWait(box);
    ASSERT_NE(box.windowHandle(), nullptr);
    EXPECT_EQ(box.windowHandle()->transientParent(), owner.windowHandle());
}

} // namespace
