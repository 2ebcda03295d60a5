// The progress dialog of a long repair of name keys.
#include "KeyRepairProgress.h"

#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

TEST(KeyRepairProgress, FollowsTheRepairNamingThePhoneBookAndGoesAtItsEnd)
{
    QWidget window;
    KeyRepairProgress progress(&window, QStringLiteral("banco.db"));
    EXPECT_EQ(progress.dialog(), nullptr);

    // Until a report has work to count there is no dialog. This first one, with nothing done yet,
    // is enough to make it.
    progress.report(0, 400000);
    QProgressDialog* dialog = progress.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->labelText().contains(QStringLiteral("banco.db"))) << dialog->labelText().toStdString();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ardelo"));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty()) << "a repair cannot be cancelled";
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowTitleHint) << "a caption brings a close box under some window managers";
    // Neither the window manager's close nor Escape takes it away mid-repair.
    dialog->show();
    // QWidget::close() returns false when the close event is ignored. Escape takes another way,
    // through the dialog's key handling, so it is tried separately.
    EXPECT_FALSE(dialog->close());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    progress.report(100000, 400000);
    EXPECT_EQ(progress.dialog(), dialog);
    // 100000 of 400000 is a quarter. Comparing with the maximum checks the proportion without
    // fixing the scale the dialog counts in.
    EXPECT_EQ(dialog->value() * 4, dialog->maximum());
    progress.report(399999, 400000);
    // One key short of the end must not be rounded up to a full bar.
    EXPECT_LT(dialog->value(), dialog->maximum()) << "full only at the end";

    progress.report(400000, 400000);
    // The local pointer is not used from here on, as the progress has let its dialog go.
    EXPECT_EQ(progress.dialog(), nullptr);
    progress.report(0, 0);  // nothing to do: nothing shown
    EXPECT_EQ(progress.dialog(), nullptr);
}
