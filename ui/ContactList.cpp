/*
 * Draws the rows a ContactTable currently holds in view and turns keys, mouse, wheel and scroll
 * bar into moves of the table's current record. Control runs in a circle: input calls the table
 * inside ardelo::guarded, the table's changes come back through dataEvent(), and that resets the
 * scroll bar, repaints and tells the screen reader. Painting reads names straight from the table;
 * the copy kept here serves to find out what the screen reader has not been told yet. The list's
 * height in turn sets how many rows the table keeps in view.
 */
#include "ContactList.h"

#include "Accessibility.h"
#include "Application.h"
#include "table/Field.h"

#include <QAccessible>

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

using ardelo::DataEvent;
using ardelo::RecordState;

namespace {

// The list cannot know where the current record stands without counting the
// table, so its vertical scroll bar only tells first, somewhere between, last.
constexpr int kScrollMax = 4;
// With the range 0 to 4 the thumb rests at 0, 2 or 4. The positions between, 1 and 3, leave room
// to push it from the middle either way without reaching an end.
constexpr int kScrollMiddle = kScrollMax / 2;
constexpr int kCellPadding = 3;        // text height + this = a cell's height
constexpr int kTextIndent = 2;
constexpr int kEdgeGrip = 2;           // pixels either side of a column edge that start a drag
constexpr int kDefaultColumnWidth = 64;
// Qt gives wheel angles in eighths of a degree; 120 is one 15-degree notch of an ordinary wheel.
constexpr int kWheelNotch = 120;

using Glyph = std::array<const char*, 11>;  // 6 x 11, 'X' = ink

// Each string must have its full six characters: drawMarker() reads positions 0 to 5 without
// checking the length.
constexpr Glyph kArrowGlyph{
    "......", "X.....", "XX....", "XXX...", "XXXX..", "XXXXX.",
    "XXXX..", "XXX...", "XX....", "X.....", "......",
};
constexpr Glyph kIBeamGlyph{
    "XX.XX.", "..X...", "..X...", "..X...", "..X...", "..X...",
    "..X...", "..X...", "..X...", "..X...", "XX.XX.",
};
constexpr Glyph kAsteriskGlyph{
    "......", "......", "......", "..X...", "X.X.X.", ".XXX..",
    "X.X.X.", "..X...", "......", "......", "......",
};

// Focus lost to a popup or to another window is expected back, so focusOutEvent() does not treat
// it as leaving the list.
bool isTemporaryFocusLoss(Qt::FocusReason reason)
{
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

} // namespace

ContactList::Marker ContactList::markerFor(RecordState state)
{
    switch (state) {
    case RecordState::Browsing:
        return Marker::Arrow;
    case RecordState::Editing:
        return Marker::IBeam;
    case RecordState::Inserting:
        return Marker::Asterisk;
    case RecordState::Closed:
        return Marker::None;
    }
    // Reached just for a value outside the enumeration; the switch has no default, so a compiler
    // can point out a state added later.
    return Marker::None;
}

void ContactList::drawMarker(QPainter& painter, const QRect& cell, Marker marker, const QColor& colour)
{
    const Glyph* glyph = nullptr;
    switch (marker) {
    case Marker::Arrow:
        glyph = &kArrowGlyph;
        break;
    case Marker::IBeam:
        glyph = &kIBeamGlyph;
        break;
    case Marker::Asterisk:
        glyph = &kAsteriskGlyph;
        break;
    case Marker::None:
        return;
    }
    const int width = 6;
    const int height = int(glyph->size());
    // When the space does not divide evenly, the spare pixel goes to the left and below. In a cell
    // 11 wide and 20 high, the 6 by 11 glyph starts 3 from the left and 4 from the top, leaving 2
    // at the right and 5 beneath.
    const QPoint origin(cell.left() + (cell.width() - width + 1) / 2, cell.top() + (cell.height() - height) / 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((*glyph)[y][x] == 'X')
                painter.fillRect(origin.x() + x, origin.y() + y, 1, 1, colour);
}

// Wide enough for displayWidth digits or for the title, whichever needs more, plus 4 pixels. With
// digits 8 pixels wide, a display width of 30 and a title of 35 pixels, that is max(244, 39) =
// 244.
int ContactList::columnWidth(const QFontMetrics& metrics, int displayWidth, const QString& title)
{
    // Qt's metrics carry no overhang (scalable fonts have none).
    constexpr int overhang = 0;
    const int forData = (metrics.horizontalAdvance(QLatin1Char('0')) - overhang) * displayWidth + overhang + 4;
    const int forTitle = metrics.horizontalAdvance(title) + 4;
    return std::max(forData, forTitle);
}

ContactList::ContactList(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    // Done before anything can ask for this list's accessible interface, which Qt would otherwise
    // make as that of a plain scroll area.
    accessibility::installInterfaces();
    // A click gives the list the focus; Tab from another control passes it by.
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // when the mouse merely passes over the column's edge.
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QScrollBar* const bar = verticalScrollBar();
    bar->setRange(0, kScrollMax);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    // The bar's user actions are handled instead of its value changes, so setting the value from
    // the table in updateScrollBars() does not move the record again.
    connect(bar, &QAbstractSlider::actionTriggered, this, &ContactList::onScrollAction);
    connect(bar, &QAbstractSlider::sliderReleased, this, &ContactList::onSliderReleased);
    layoutChanged();
}

ContactList::~ContactList() = default;

void ContactList::setDataField(const QString& name)
{
    m_link.setFieldName(name);
    layoutChanged();
}

void ContactList::setDataSource(ardelo::DataSource* source)
{
    if (m_link.dataSource() == source)
        return;
    m_link.setDataSource(source);
    layoutChanged();
}

// Gives null for a closed table as well as for none, so the other methods need a single test
// before using it.
ardelo::ContactTable* ContactList::table() const
{
    ardelo::ContactTable* const t = m_link.table();
    return t != nullptr && t->isOpen() ? t : nullptr;
}

const ardelo::Field* ContactList::field() const
{
    return m_link.field();
}

QString ContactList::title() const
{
    const ardelo::Field* const f = field();
    // Until the field can be found, the title falls back on the configured field name.
    return f != nullptr ? f->name() : m_link.fieldName();
}

ContactList::Marker ContactList::currentMarker() const
{
    const ardelo::ContactTable* const t = table();
    if (t == nullptr || t->currentRow() < 0)
        return Marker::None;
    return markerFor(t->state());
}

// The distance from one row's top to the next: text, padding and the line beneath. Painting, hit
// testing and the count of visible rows all rely on this value, so they change together.
int ContactList::rowHeight() const
{
    return fontMetrics().height() + kCellPadding + kLineWidth;
}

int ContactList::visibleRows() const
{
    // One row's height goes to the title, and a row that fits only in part is not counted: 210
    // pixels at 20 a row give (210 - 20) / 20 = 9. A very low list still reports one row.
    return std::max(1, (viewport()->height() - rowHeight()) / rowHeight());
}

int ContactList::dataColumnLeft() const
{
    // Scrolling sideways shifts the data column left; the marker column stays where it is, so its
    // width is a constant part of this position.
    return kMarkerWidth + kLineWidth - horizontalScrollBar()->value();
}

void ContactList::setDataColumnWidth(int width)
{
    // A drag to the left of the column's start would give zero or less; the column keeps at least
    // one pixel.
    m_columnWidth = std::max(1, width);
    updateScrollBars();
    viewport()->update();
}

// Row of the view under a viewport point, or -1. At 20 pixels a row, y = 65 is row (65 - 20) / 20
// = 2. The title must be ruled out first: for y = 5 the division rounds toward zero and would give
// row 0. The marker column counts as part of the row.
int ContactList::rowAt(const QPoint& point) const
{
    const ardelo::ContactTable* const t = table();
    if (t == nullptr || point.y() < rowHeight() || point.x() < 0
        || point.x() >= dataColumnLeft() + m_columnWidth)
        return -1;
    const int row = (point.y() - rowHeight()) / rowHeight();
    return row < t->rowCount() ? row : -1;
}

// True in the title row alone, so pressing near the edge beside a contact still selects that
// contact. With the edge at 100, x from 98 to 102 counts.
bool ContactList::nearColumnEdge(const QPoint& point) const
{
    const int edge = dataColumnLeft() + m_columnWidth;
    return point.y() >= 0 && point.y() < rowHeight() && std::abs(point.x() - edge) <= kEdgeGrip;
}

void ContactList::layoutChanged()
{
    // A width the user dragged is kept; until then it follows the field, the title and the font.
    // The width has to be settled first, since the scroll bars' range is computed from it.
    if (!m_columnSized) {
        const ardelo::Field* const f = field();
        m_columnWidth = f != nullptr ? columnWidth(fontMetrics(), f->displayWidth(), title()) : kDefaultColumnWidth;
    }
    updateScrollBars();
    tellViewRows();
    viewport()->update();
}

void ContactList::updateScrollBars()
{
    QScrollBar* const across = horizontalScrollBar();
    const int contentWidth = kMarkerWidth + kLineWidth + m_columnWidth + kLineWidth;
    across->setRange(0, std::max(0, contentWidth - viewport()->width()));
    // A slider repaints at every step set, changed or not: the bar is
    // painted again only when it changed.
    const int pageStep = std::max(1, viewport()->width() - kMarkerWidth - kLineWidth);
    if (across->pageStep() != pageStep)
        across->setPageStep(pageStep);
    const int singleStep = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    if (across->singleStep() != singleStep)
        across->setSingleStep(singleStep);
    // While the user holds the thumb it is left alone, or a change in the table would pull it away
    // from the mouse; onSliderReleased() puts it right afterwards.
    if (!verticalScrollBar()->isSliderDown())
        verticalScrollBar()->setValue(scrollPositionForTable());
}

void ContactList::tellViewRows()
{
    ardelo::ContactTable* const t = table();
    // The table is told just when the number differs, so the frequent calls from layout and
    // resizing do not set the same value again.
    if (t == nullptr || t->viewRows() == visibleRows())
        return;
    ardelo::guarded([&] { t->setViewRows(visibleRows()); });
}

int ContactList::scrollPositionForTable() const
{
    const ardelo::ContactTable* const t = table();
    // The first record is tested before the last, so a table whose single contact is both shows
    // the thumb at the top.
    if (t == nullptr || t->currentRow() < 0 || t->atFirst())
        return 0;
    return t->atLast() ? kScrollMax : kScrollMiddle;
}

bool ContactList::takeFocusForMouse()
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // Asking for the focus does not ensure getting it, as another box may refuse to let go.
    // Callers move the record only if this returns true.
    return hasFocus();
}

void ContactList::dataEvent(DataEvent event, const ardelo::Field* /*field*/)
{
    switch (event) {
    case DataEvent::ActiveChanged:
        layoutChanged();  // the field's width and the view's size
        break;
    case DataEvent::RecordChanged:
    case DataEvent::FieldChanged:
    case DataEvent::StateChanged:
    case DataEvent::ViewChanged:
        // A new record, value, state or view can each alter the thumb, the marker or a name, so
        // all four refresh the same three things.
        updateScrollBars();
        viewport()->update();
        tellAccessibility();
        break;
    case DataEvent::UpdateRecord:
    case DataEvent::FocusControl:
        break;  // nothing to put or to focus: the list is read-only
    }
}

// Tab has to be caught here: the base class's event() would use it to move the focus before
// keyPressEvent() saw it.
bool ContactList::event(QEvent* event)
{
    // Once the list has the focus, Tab and Shift+Tab move through the
    // contacts instead of leaving it; Ctrl+Tab and Ctrl+Shift+Tab leave it,
    // as with Qt's other controls that keep Tab.
    if (event->type() == QEvent::KeyPress) {
        auto* const key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Shift is left out of the mask, so Shift+Tab still counts as a plain Tab and goes to
        // keyPressEvent(), which reads the direction.
        const Qt::KeyboardModifiers chord = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (tab && chord == Qt::NoModifier) {
            keyPressEvent(key);
            return true;
        }
        if (tab && chord == Qt::ControlModifier) {
            // Shift+Tab can arrive as Backtab or as Tab with Shift held; either means backwards.
            const bool backwards = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0;
            focusNextPrevChild(!backwards);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ContactList::keyPressEvent(QKeyEvent* event)
{
    ardelo::ContactTable* const t = table();
    if (t == nullptr) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    // F10 needs Shift and no other modifier, whereas the Menu key works with any.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        requestMenuAtCurrentRow();
        event->accept();
        return;
    }
    ardelo::guarded([&] {
        switch (event->key()) {
        case Qt::Key_Up:
            t->MoveBy(-1);
            break;
        case Qt::Key_Down:
            t->MoveBy(1);
            break;
        case Qt::Key_PageUp:
            // A page is the table's own number of rows in view, the one tellViewRows() set from
            // the list's height.
            t->MoveBy(-t->viewRows());
            break;
        case Qt::Key_PageDown:
            t->MoveBy(t->viewRows());
            break;
        case Qt::Key_Home:
            t->MoveFirst();
            break;
        case Qt::Key_End:
            t->MoveLast();
            break;
        case Qt::Key_Tab:
            t->MoveBy(shift ? -1 : 1);
            break;
        case Qt::Key_Backtab:
            t->MoveBy(-1);
            break;
        case Qt::Key_Escape:
            // Escape drops a pending edit or new contact. While browsing it does nothing here, but
            // the key still counts as used.
            if (t->state() == RecordState::Editing || t->state() == RecordState::Inserting)
                t->DiscardPending();
            break;
        default:
            // The return leaves the lambda before accept(), so for other keys the base class's
            // answer stands.
            QAbstractScrollArea::keyPressEvent(event);  // Left and Right scroll sideways
            return;
        }
        event->accept();
    });
}

int ContactList::shownRows() const
{
    const ardelo::ContactTable* const t = table();
    return t != nullptr ? t->rowCount() : 0;
}

QString ContactList::shownName(int row) const
{
    // The range test also covers a missing table: shownRows() is then 0, no row passes, and
    // table() is not dereferenced.
    return row >= 0 && row < shownRows() ? table()->row(row).nome : QString();
}

int ContactList::currentShownRow() const
{
    const ardelo::ContactTable* const t = table();
    return t != nullptr ? t->currentRow() : -1;
}

QRect ContactList::rowCell(int row) const
{
    if (row < 0 || row >= shownRows())
        return {};
    // The title takes the first row's height, hence row + 1: at 20 pixels a row, row 2 starts at
    // 60. The line under the cell is left out of the rectangle. Callers recognise a row not shown
    // by the null rectangle.
    return QRect(dataColumnLeft(), rowHeight() * (row + 1), m_columnWidth, rowHeight() - kLineWidth);
}

// A few rows' names at each change: cheap enough to do without asking
// whether a screen reader listens.
void ContactList::tellAccessibility()
{
    // Compares the view with what was last told and sends events for the differences. From Ana,
    // Bia to Ana, Caio, Davi there is a reorder for the new count and a name change for row 1; row
    // 2 is new, so it gets no name change.
    QStringList names;
    for (int row = 0; row < shownRows(); ++row)
        names << shownName(row);
    const int current = currentShownRow();
    if (names.size() != m_toldNames.size()) {
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
    for (int row = 0; row < names.size(); ++row) {
        if (row < m_toldNames.size() && names[row] != m_toldNames[row]) {
            QAccessibleEvent renamed(this, QAccessible::NameChanged);
            // The row number serves as child index because the list's accessible interface puts
            // its rows before the scroll bars.
            renamed.setChild(row);
            QAccessible::updateAccessibility(&renamed);
        }
    }
    // When the view scrolls, the current row's number can stay the same while another contact
    // stands there, so changed names count as a move too. This must be worked out before the told
    // values are overwritten.
    const bool moved = current != m_toldCurrent || names != m_toldNames;
    m_toldNames = names;
    m_toldCurrent = current;
    if (!moved || current < 0)
        return;
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(current);
    QAccessible::updateAccessibility(&selection);
    if (hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(current);
        QAccessible::updateAccessibility(&focus);
    }
}

// The menu the keyboard asks for stands by the current row (or the list's
// corner when there is none), where the right button would have opened it.
void ContactList::requestMenuAtCurrentRow()
{
    const QRect cell = rowCell(currentShownRow());
    const QPoint inViewport = cell.isNull() ? QPoint(kMarkerWidth, rowHeight())
                                            : QPoint(cell.left() + kTextIndent, cell.bottom());
    // Emitting the signal a right click leads to lets the same connected slot open the menu for
    // the keyboard.
    emit customContextMenuRequested(inViewport);
}

void ContactList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    ardelo::guarded([&] {
        // The press has already offered the list the focus (click focus); a
        // box that refused to let it go keeps it and the click does nothing.
        if (!hasFocus())
            return;
        // Remembers where the drag began and the width at that time; a value of zero or more in
        // m_resizeFrom is what tells mouseMoveEvent() a drag is under way.
        if (nearColumnEdge(point)) {
            m_resizeFrom = point.x();
            m_resizeStartWidth = m_columnWidth;
            return;
        }
        ardelo::ContactTable* const t = table();
        const int row = rowAt(point);
        // The current row stays as it is: a pending change is not settled.
        if (t != nullptr && row >= 0 && row != t->currentRow())
            t->MoveTo(row);
    });
}

void ContactList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_resizeFrom >= 0) {
        m_columnSized = true;
        // Reckoned from the start of the drag, so rounding or skipped moves do not add up: pressed
        // at 200 with a width of 150, the mouse at 230 gives 180. m_columnSized keeps
        // layoutChanged() from undoing the result.
        setDataColumnWidth(m_resizeStartWidth + point.x() - m_resizeFrom);
        return;
    }
    viewport()->setCursor(nearColumnEdge(point) ? Qt::SplitHCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ContactList::mouseReleaseEvent(QMouseEvent* event)
{
    m_resizeFrom = -1;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ContactList::wheelEvent(QWheelEvent* event)
{
    ardelo::ContactTable* const t = table();
    if (t == nullptr) {
        event->ignore();
        return;
    }
    // Fine-grained wheels and touchpads send parts of a notch, so the rest is carried over: three
    // deltas of 50 make 150, which is one move with 30 left. Turning the wheel away from the user
    // is positive and goes to earlier contacts, hence the minus sign below.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / kWheelNotch;
    m_wheelRemainder %= kWheelNotch;
    if (notches != 0)
        ardelo::guarded([&] { t->MoveBy(-notches); });
    event->accept();
}

// Runs while the bar is still handling the action: sliderPosition() already holds the new place,
// value() the old one. Setting the slider position at the end replaces what the bar will take as
// its value, so the thumb goes back to 0, 2 or 4.
void ContactList::onScrollAction(int action)
{
    ardelo::ContactTable* const t = table();
    QScrollBar* const bar = verticalScrollBar();
    if (t == nullptr)
        return;
    // The move is only chosen here; it runs below once the list has the focus, so a box that keeps
    // the focus also keeps the record from changing.
    std::function<void()> move;
    switch (static_cast<QAbstractSlider::SliderAction>(action)) {
    case QAbstractSlider::SliderNoAction:
        return;
    case QAbstractSlider::SliderMove: {
        // A drag is decided when the thumb is let go; the wheel over the
        // bar moves one record per step.
        const int step = bar->sliderPosition() - bar->value();
        if (bar->isSliderDown() || step == 0)
            return;
        move = [t, step] { t->MoveBy(step > 0 ? 1 : -1); };
        break;
    }
    case QAbstractSlider::SliderSingleStepAdd:
        move = [t] { t->MoveBy(1); };
        break;
    case QAbstractSlider::SliderSingleStepSub:
        move = [t] { t->MoveBy(-1); };
        break;
    case QAbstractSlider::SliderPageStepAdd:
        move = [t] { t->MoveBy(t->viewRows()); };
        break;
    case QAbstractSlider::SliderPageStepSub:
        move = [t] { t->MoveBy(-t->viewRows()); };
        break;
    case QAbstractSlider::SliderToMinimum:
        move = [t] { t->MoveFirst(); };
        break;
    case QAbstractSlider::SliderToMaximum:
        move = [t] { t->MoveLast(); };
        break;
    }
    ardelo::guarded([&] {
        if (takeFocusForMouse())
            move();
    });
    // The slider tells where the current record is, not where it was pushed.
    bar->setSliderPosition(scrollPositionForTable());
}

// A drag counts when it ends at the top or bottom. Let go at 1, 2 or 3, the thumb moves no record
// and returns to the place that fits the current one.
void ContactList::onSliderReleased()
{
    ardelo::ContactTable* const t = table();
    QScrollBar* const bar = verticalScrollBar();
    ardelo::guarded([&] {
        if (t == nullptr || !takeFocusForMouse())
            return;
        if (bar->sliderPosition() == bar->minimum())
            t->MoveFirst();
        else if (bar->sliderPosition() == bar->maximum())
            t->MoveLast();
    });
    bar->setValue(scrollPositionForTable());
}

void ContactList::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Kept apart from hasFocus(): it stays true while a menu is open or another window is active,
    // so the current row remains highlighted meanwhile.
    m_focused = true;
    viewport()->update();
    // A screen reader reads the current contact, not just "list".
    m_toldCurrent = -1;
    tellAccessibility();
}

void ContactList::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (isTemporaryFocusLoss(event->reason()) || !m_focused)
        return;
    m_focused = false;
    viewport()->update();
    ardelo::guarded([this] {
        ardelo::ContactTable* const t = table();
        // A new contact nobody typed into is dropped when the list is left.
        if (t != nullptr && t->state() == RecordState::Inserting && !t->modified())
            t->DiscardPending();
    });
}

void ContactList::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // Row height and the automatic column width both come from the font's metrics.
    if (event->type() == QEvent::FontChange)
        layoutChanged();
}

void ContactList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // A new height can change how many whole rows fit, and the table has to hold that many.
    tellViewRows();
}

void ContactList::paintFixedCell(QPainter& painter, const QRect& cell) const
{
    const QPalette& colours = palette();
    painter.fillRect(cell, colours.color(QPalette::Button));
    painter.setPen(colours.color(QPalette::Light));
    painter.drawLine(cell.topLeft(), cell.topRight());
    painter.drawLine(cell.topLeft(), cell.bottomLeft());
    // The dark edges are drawn after the light ones, so they win the corners the two share and the
    // cell looks raised.
    painter.setPen(colours.color(QPalette::Dark));
    painter.drawLine(cell.bottomLeft(), cell.bottomRight());
    painter.drawLine(cell.topRight(), cell.bottomRight());
}

void ContactList::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const ardelo::ContactTable* const t = table();
    const int pitch = rowHeight();
    const int cellHeight = pitch - kLineWidth;
    const int rows = t != nullptr ? t->rowCount() : 0;
    const int current = t != nullptr ? t->currentRow() : -1;
    const int bottom = pitch * (rows + 1);   // below the last row's line
    const int left = dataColumnLeft();
    const int right = left + m_columnWidth;  // the column's closing line

    painter.fillRect(viewport()->rect(), colours.color(QPalette::Base));

    // The data column, scrolled sideways under the fixed marker column.
    painter.save();
    // Keeps a column scrolled to the left from painting over the marker column.
    painter.setClipRect(QRect(kMarkerWidth + kLineWidth, 0, viewport()->width(), viewport()->height()));
    const QRect titleCell(left, 0, m_columnWidth, cellHeight);
    paintFixedCell(painter, titleCell);
    painter.setPen(colours.color(QPalette::ButtonText));
    painter.drawText(titleCell.adjusted(kTextIndent, 0, -kTextIndent, 0), Qt::AlignLeft | Qt::AlignVCenter, title());
    for (int row = 0; row < rows; ++row) {
        const QRect cell(left, pitch * (row + 1), m_columnWidth, cellHeight);
        const bool highlighted = row == current && m_focused;
        painter.fillRect(cell, colours.color(highlighted ? QPalette::Highlight : QPalette::Base));
        painter.setPen(colours.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
        // The inner save and restore confine the clip to this row; a name longer than the cell is
        // cut at its edge, and the next row starts from the column's clip again.
        painter.save();
        painter.setClipRect(cell, Qt::IntersectClip);
        painter.drawText(cell.adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, t->row(row).nome);
        painter.restore();
    }
    painter.setPen(colours.color(QPalette::Dark));
    painter.drawLine(left, cellHeight, right, cellHeight);
    painter.drawLine(right, 0, right, cellHeight);
    painter.setPen(colours.color(QPalette::Mid));
    for (int row = 1; row <= rows; ++row)
        painter.drawLine(left, pitch * (row + 1) - 1, right - 1, pitch * (row + 1) - 1);
    if (rows > 0)
        painter.drawLine(right, pitch, right, bottom - 1);
    // Lifts the column's clip, which shuts out the very area where the marker column is painted
    // next.
    painter.restore();

    // The marker column: fixed, raised, the state glyph in the current row.
    paintFixedCell(painter, QRect(0, 0, kMarkerWidth, cellHeight));
    for (int row = 0; row < rows; ++row) {
        const QRect cell(0, pitch * (row + 1), kMarkerWidth, cellHeight);
        paintFixedCell(painter, cell);
        if (row == current)
            drawMarker(painter, cell, markerFor(t->state()), colours.color(QPalette::ButtonText));
    }
    painter.setPen(colours.color(QPalette::Shadow));
    // Reaches down to the last row's line, or just along the title when there are no rows: with 3
    // rows at 20 pixels, bottom is 80 and the line ends at 79.
    painter.drawLine(kMarkerWidth, 0, kMarkerWidth, rows > 0 ? bottom - 1 : cellHeight);
    // Starts at 0 to include the line under the title, so it draws one line more than there are
    // rows.
    for (int row = 0; row <= rows; ++row)
        painter.drawLine(0, pitch * (row + 1) - 1, kMarkerWidth - 1, pitch * (row + 1) - 1);
}
