// The list against a real phone book: what it shows, its marker, the moves
// and what they settle, Escape, leaving it, its column and scroll bars.
#include "ControlsHost.h"
#include "table/Field.h"
#include "MessageBoxRecorder.h"
#include "PhoneBookFixture.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using ardelo::RecordState;
using ardelo::test::ControlsHost;
using ardelo::test::MessageBoxRecorder;
using ardelo::test::PhoneBookFile;
using ardelo::test::flushReports;
using ardelo::test::typeText;

namespace {

// Must be larger than the visible rows plus two: the scroll bar test pages down from contact 2 and
// still expects to be short of the last one.
constexpr int kContacts = 30;

// Takes a number counted from 1, while list rows count from 0, so at the top of the list row 3
// shows contactName(4), "Contato 04".
QString contactName(int number)
{
    return QStringLiteral("Contato %1").arg(number, 2, 10, QLatin1Char('0'));
}

QStringList contactNames()
{
    QStringList names;
    for (int number = 1; number <= kContacts; ++number)
        names << contactName(number);
    return names;
}

// Reads the table's own field, not a box, so a move is checked even if a box failed to follow it.
QString currentName(ardelo::ContactTable& table)
{
    return table.fieldByName(QStringLiteral("Nome")).text();
}

// The title takes the first row height, hence row + 1, and half a height more reaches the middle
// of the row. With a height of 17, row 0 gives y = 17 + 8 = 25 and row 3 gives 68 + 8 = 76.
QPoint rowPoint(const ContactList* grid, int row)
{
    return QPoint(40, grid->rowHeight() * (row + 1) + grid->rowHeight() / 2);
}

void clickRow(ContactList* grid, int row)
{
    // The click goes to the viewport because rowPoint() gives viewport coordinates.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowPoint(grid, row));
}

class ContactListTest : public ::testing::Test {
protected:
    // Declared before the host because the host opens this path when it is built. Members are
    // destroyed in reverse order, so the host also goes before the file object does.
    PhoneBookFile book{contactNames()};
    ControlsHost host{book.path()};
    MessageBoxRecorder boxes;
};

// --- what it shows -----------------------------------------------------------------

TEST_F(ContactListTest, ShowsAsManyContactsAsFitAndFollowsItsHeight)
{
    const int fit = host.grid->visibleRows();
    // Other tests click row 5, so at least six rows have to be visible.
    EXPECT_GT(fit, 5);
    EXPECT_EQ(host.table.viewRows(), fit);
    // Asserted because the loop below indexes that many rows.
    ASSERT_EQ(host.table.rowCount(), fit);
    for (int row = 0; row < fit; ++row)
        EXPECT_EQ(host.table.row(row).nome, contactName(row + 1));
    // Grabbing makes the list paint itself, so its drawing code runs with real rows. The picture
    // is not compared with anything.
    EXPECT_FALSE(host.grid->grab().isNull());

    // Growing by exactly three row heights adds exactly three rows, whatever part of a row was
    // left over before. The table has to learn of it from the resize alone.
    host.grid->resize(host.grid->width(), host.grid->height() + 3 * host.grid->rowHeight());
    EXPECT_EQ(host.table.viewRows(), fit + 3);
    EXPECT_EQ(host.table.viewRows(), host.grid->visibleRows());
}

TEST_F(ContactListTest, MarkerFollowsTheRecordState)
{
    EXPECT_EQ(host.grid->currentMarker(), ContactList::Marker::Arrow);

    host.nome->setFocus(Qt::MouseFocusReason);
    typeText(host.nome, QStringLiteral("x"));
    EXPECT_EQ(host.grid->currentMarker(), ContactList::Marker::IBeam);

    // The edit is thrown away first so that AppendBlank() starts from a table with nothing pending
    // and the "x" is not carried along.
    host.table.DiscardPending();
    host.table.AppendBlank();
    EXPECT_EQ(host.grid->currentMarker(), ContactList::Marker::Asterisk);
    EXPECT_EQ(host.table.row(host.table.currentRow()).nome, QString());  // an empty row
    EXPECT_FALSE(host.grid->grab().isNull());
}

TEST(ContactListMarker, EmptyTableShowsNoMarkerAndNoRows)
{
    PhoneBookFile book;
    ControlsHost host(book.path());
    EXPECT_EQ(host.grid->currentMarker(), ContactList::Marker::None);
    EXPECT_EQ(host.table.rowCount(), 0);
    EXPECT_FALSE(host.grid->grab().isNull());
}

// The three glyphs are distinct 6 x 11 drawings inside their cell; None draws nothing.
TEST(ContactListMarker, GlyphsAreDistinctAndFitTheirBox)
{
    const QRect cell(0, 0, ContactList::kMarkerWidth, 17);
    const auto draw = [&](ContactList::Marker marker) {
        // This format has no transparency, so an untouched pixel reads back as exactly the white
        // that inkBounds compares with.
        QImage image(cell.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        ContactList::drawMarker(painter, cell, marker, Qt::black);
        return image;
    };
    // Joins a 1 x 1 rectangle for each pixel that is not white. Ink at (2, 3) and (5, 9) gives a
    // box 4 wide and 7 high; an image without ink leaves the rectangle null, which is how None is
    // recognised.
    const auto inkBounds = [](const QImage& image) {
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    };

    EXPECT_TRUE(inkBounds(draw(ContactList::Marker::None)).isNull());
    const QImage arrow = draw(ContactList::Marker::Arrow);
    const QImage beam = draw(ContactList::Marker::IBeam);
    const QImage asterisk = draw(ContactList::Marker::Asterisk);
    // Size limits are upper bounds: a glyph may be smaller than 6 x 11, but not empty. The cell is
    // 17 high, so a glyph taller than 11 would have room to show it.
    for (const QImage* glyph : {&arrow, &beam, &asterisk}) {
        const QRect ink = inkBounds(*glyph);
        EXPECT_FALSE(ink.isNull());
        EXPECT_LE(ink.width(), 6);
        EXPECT_LE(ink.height(), 11);
    }
    EXPECT_NE(arrow, beam);
    EXPECT_NE(beam, asterisk);
    EXPECT_NE(arrow, asterisk);
}

// --- moving --------------------------------------------------------------------------------

TEST_F(ContactListTest, ClickingARowGivesTheFocusAndMovesThere)
{
    // The focus starts in a box so that the click has to take it over.
    host.nome->setFocus(Qt::MouseFocusReason);

    clickRow(host.grid, 3);

    EXPECT_EQ(QApplication::focusWidget(), host.grid);
    EXPECT_EQ(host.table.currentRow(), 3);
    EXPECT_EQ(currentName(host.table), contactName(4));
    EXPECT_EQ(host.nome->text(), contactName(4));

    // At y = 2 the click lands in the title row, which stands for no contact, so the current one
    // stays.
    QTest::mouseClick(host.grid->viewport(), Qt::LeftButton, {}, QPoint(40, 2));  // the title
    EXPECT_EQ(currentName(host.table), contactName(4));
}

struct MoveKey {
    const char* name;
    bool fromLast;   // start on the last contact (else the first)
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // A function because the page size is known only once the list has been laid out. PageDown
    // from contact 1 with 10 visible rows gives 1 + 10 = 11, and PageUp from 30 gives 20.
    std::function<int(int viewRows)> expected;  // number of the contact that becomes current
};

class MoveKeyTest : public ContactListTest, public ::testing::WithParamInterface<MoveKey> {};

TEST_P(MoveKeyTest, KeyMovesThroughTheContactsAndKeepsTheFocus)
{
    const MoveKey& move = GetParam();
    // The click both focuses the list and puts it on the first contact. Cases that start at the
    // end then move through the table, which leaves the focus alone.
    clickRow(host.grid, 0);
    if (move.fromLast)
        host.table.MoveLast();

    QTest::keyClick(host.grid, move.key, move.modifiers);

    EXPECT_EQ(currentName(host.table), contactName(move.expected(host.table.viewRows())));
    EXPECT_EQ(QApplication::focusWidget(), host.grid);
}

// Tab and Shift+Tab move between contacts instead of leaving the list, and Up on the first contact
// stays there. Qt delivers Shift+Tab as Key_Backtab, so that key is sent.
INSTANTIATE_TEST_SUITE_P(Keys, MoveKeyTest,
    ::testing::Values(MoveKey{"Down", false, Qt::Key_Down, Qt::NoModifier, [](int) { return 2; }},
                      MoveKey{"Up", true, Qt::Key_Up, Qt::NoModifier, [](int) { return kContacts - 1; }},
                      MoveKey{"UpAtTheTop", false, Qt::Key_Up, Qt::NoModifier, [](int) { return 1; }},
                      MoveKey{"PageDown", false, Qt::Key_PageDown, Qt::NoModifier, [](int rows) { return 1 + rows; }},
                      MoveKey{"PageUp", true, Qt::Key_PageUp, Qt::NoModifier, [](int rows) { return kContacts - rows; }},
                      MoveKey{"End", false, Qt::Key_End, Qt::NoModifier, [](int) { return kContacts; }},
                      MoveKey{"Home", true, Qt::Key_Home, Qt::NoModifier, [](int) { return 1; }},
                      MoveKey{"CtrlEnd", false, Qt::Key_End, Qt::ControlModifier, [](int) { return kContacts; }},
                      MoveKey{"CtrlHome", true, Qt::Key_Home, Qt::ControlModifier, [](int) { return 1; }},
                      MoveKey{"Tab", false, Qt::Key_Tab, Qt::NoModifier, [](int) { return 2; }},
                      MoveKey{"ShiftTab", true, Qt::Key_Backtab, Qt::ShiftModifier, [](int) { return kContacts - 1; }}),
    [](const ::testing::TestParamInfo<MoveKey>& info) { return std::string(info.param.name); });

TEST_F(ContactListTest, WheelMovesOneContactPerNotch)
{
    clickRow(host.grid, 0);
    const QPoint at = rowPoint(host.grid, 1);
    // Qt reports 120 for one notch of an ordinary wheel and negative values for turning down, so
    // -240 is two notches and leads from contact 1 to contact 3.
    QWheelEvent down(at, host.grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -2 * 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(host.grid->viewport(), &down);
    EXPECT_EQ(currentName(host.table), contactName(3));

    QScrollBar* const bar = host.grid->verticalScrollBar();
    // Sent to the scroll bar itself, which would otherwise handle the wheel in its own way. One
    // notch up must again be one contact, from 3 to 2.
    QWheelEvent overBar(QPointF(4, 40), bar->mapToGlobal(QPointF(4, 40)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &overBar);
    EXPECT_EQ(currentName(host.table), contactName(2));
}

TEST_F(ContactListTest, ScrollBarTellsFirstMiddleLastAndMovesByRecordsAndPages)
{
    QScrollBar* const bar = host.grid->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->minimum());
    host.nome->setFocus(Qt::MouseFocusReason);

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(QApplication::focusWidget(), host.grid);
    EXPECT_EQ(currentName(host.table), contactName(2));
    // The value does not measure how far down the current contact is. Contact 2, the one a page
    // further and the last but one all give this same middle value; the two ends stand for the
    // first and the last contact.
    const int middle = bar->value();
    EXPECT_GT(middle, bar->minimum());
    EXPECT_LT(middle, bar->maximum());

    // A page is as many contacts as there are visible rows: with 10 rows, contact 2 leads to
    // contact 12.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(currentName(host.table), contactName(2 + host.table.viewRows()));
    EXPECT_EQ(bar->value(), middle);

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(currentName(host.table), contactName(kContacts));
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(currentName(host.table), contactName(kContacts - 1));
    EXPECT_EQ(bar->value(), middle);

    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(currentName(host.table), contactName(1));
    EXPECT_EQ(bar->value(), bar->minimum());
}

// --- settling on a move ------------------------------------------------------------------

TEST_F(ContactListTest, MovingAwayWritesAChangedContact)
{
    // Entering by Tab selects the whole name, so the typed text replaces it instead of being added
    // to it.
    host.nome->setFocus(Qt::TabFocusReason);
    typeText(host.nome, QStringLiteral("Zélia"));

    // Clicking another row takes the focus from the box, which puts its text into the field, and
    // then writes the record before the move.
    clickRow(host.grid, 5);
    flushReports();

    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(host.table.state(), RecordState::Browsing);
    EXPECT_EQ(book.storedNames().value(0), QStringLiteral("Zélia"));
}

TEST_F(ContactListTest, FailedSettleReportsAndStaysOnTheNewContact)
{
    host.table.AppendBlank();
    // Noted before the click, to check afterwards that the list did not leave the new contact.
    const int newRow = host.table.currentRow();
    host.telefone->setFocus(Qt::TabFocusReason);
    typeText(host.telefone, QStringLiteral("5555"));

    // Moving to row 0 would have to write a contact with a phone but no name. The write fails, so
    // the move is given up, the name box gets the focus and the phone stays.
    clickRow(host.grid, 0);
    flushReports();

    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Field 'Nome' must have a value."));
    EXPECT_EQ(host.table.state(), RecordState::Inserting);
    EXPECT_EQ(host.table.currentRow(), newRow);
    EXPECT_EQ(QApplication::focusWidget(), host.nome);
    EXPECT_EQ(host.telefone->text(), QStringLiteral("5555"));
    EXPECT_EQ(book.storedNames(), contactNames());
}

TEST_F(ContactListTest, ABoxThatKeepsTheFocusStopsTheClick)
{
    host.nome->setFocus(Qt::TabFocusReason);
    typeText(host.nome, QStringLiteral("x"));
    host.id->setFocus(Qt::MouseFocusReason);
    // Typing into this box is refused, so the text is set by code. When the click takes the focus
    // away, the field rejects "99" and the box takes the focus back.
    host.id->setText(QStringLiteral("99"));  // the field will refuse it

    clickRow(host.grid, 5);
    flushReports();

    EXPECT_EQ(QApplication::focusWidget(), host.id);
    // The click has to stop once the box has regained the focus: going on to row 5 would settle
    // the record with the rejected text still showing.
    EXPECT_EQ(host.table.currentRow(), 0);
    EXPECT_EQ(host.table.state(), RecordState::Editing);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Field 'ID' cannot be modified."));
}

// --- Escape and leaving ------------------------------------------------------------------

TEST_F(ContactListTest, ClickingTheCurrentRowThenEscapeDiscardsTheChange)
{
    host.nome->setFocus(Qt::TabFocusReason);
    typeText(host.nome, QStringLiteral("Zélia"));

    clickRow(host.grid, 0);
    EXPECT_EQ(host.table.state(), RecordState::Editing);  // the current row settles nothing
    // Escape in the list gives up the whole pending record, including the name that had already
    // reached the field when the box lost the focus.
    QTest::keyClick(host.grid, Qt::Key_Escape);

    EXPECT_EQ(host.table.state(), RecordState::Browsing);
    EXPECT_EQ(host.nome->text(), contactName(1));
    EXPECT_EQ(book.storedNames(), contactNames());
}

TEST_F(ContactListTest, LeavingTheListDropsOnlyAnUntouchedNewContact)
{
    host.table.AppendBlank();
    // Clicking the new contact's own row gives the list the focus without settling anything, so
    // the next line really tests leaving the list.
    clickRow(host.grid, host.table.currentRow());
    host.nome->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(host.table.state(), RecordState::Browsing);
    // Once the blank contact is gone, the last stored contact is current again.
    EXPECT_EQ(currentName(host.table), contactName(kContacts));

    host.table.AppendBlank();
    typeText(host.nome, QStringLiteral("Zélia"));
    clickRow(host.grid, host.table.currentRow());  // the box puts the name in
    host.nome->setFocus(Qt::MouseFocusReason);
    // A name makes the contact worth keeping: leaving the list neither drops nor writes it.
    EXPECT_EQ(host.table.state(), RecordState::Inserting);
    EXPECT_EQ(host.nome->text(), QStringLiteral("Zélia"));
}

// --- the column ------------------------------------------------------------------------------

TEST_F(ContactListTest, ColumnIsWiderThanTheListScrollsSidewaysAndWidensByItsTitleEdge)
{
    const QFontMetrics metrics = host.grid->fontMetrics();
    // The usual width is 72 digits plus 4 pixels, or the title plus 4 if that is wider. With a
    // digit 7 pixels wide, the first is 7 * 72 + 4 = 508.
    const int expected = std::max(metrics.horizontalAdvance(QLatin1Char('0')) * 72 + 4,
                                  metrics.horizontalAdvance(QStringLiteral("Nome")) + 4);
    EXPECT_EQ(host.grid->dataColumnWidth(), expected);
    EXPECT_EQ(ContactList::columnWidth(metrics, 1, QStringLiteral("Nome")),
              metrics.horizontalAdvance(QStringLiteral("Nome")) + 4);  // the title wins when wider
    // The sideways scrolling below needs a column that does not fit, so this is checked first.
    EXPECT_GT(host.grid->dataColumnWidth(), host.grid->width());
    EXPECT_TRUE(host.grid->horizontalScrollBar()->isVisible());
    EXPECT_GT(host.grid->horizontalScrollBar()->maximum(), 0);

    // Scrolling to the far right brings the column's right edge into view, where the mouse can
    // reach it.
    host.grid->horizontalScrollBar()->setValue(host.grid->horizontalScrollBar()->maximum());
    // Where the edge lies in the viewport: marker column, line and data column, less what has been
    // scrolled away. For example 12 + 1 + 508 - 320 = 201.
    const int edge = ContactList::kMarkerWidth + ContactList::kLineWidth + host.grid->dataColumnWidth()
        - host.grid->horizontalScrollBar()->value();
    QWidget* const area = host.grid->viewport();
    // A height of 4 is inside the title row. The cursor must change on hovering, before any button
    // is pressed.
    QTest::mouseMove(area, QPoint(edge, 4));
    EXPECT_EQ(area->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(edge, 4));
    // The drag goes 30 pixels to the right and the column must grow by just that much, even though
    // the view is scrolled.
    QTest::mouseMove(area, QPoint(edge + 30, 4));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(edge + 30, 4));
    EXPECT_EQ(host.grid->dataColumnWidth(), expected + 30);
    EXPECT_EQ(currentName(host.table), contactName(1));  // dragging the edge moves nothing
}

} // namespace
