#pragma once

#include "table/ContactTable.h"
#include "table/DataSource.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>

class QFontMetrics;
class QPainter;

namespace ardelo {
class Field;
} // namespace ardelo

// A read-only data-bound list of one field (the name) in the classic grid
// look: a title row, a marker column showing the current record's state and
// one data column, wider than the list, that scrolls sideways and can be
// widened by dragging the title's right edge.
//
// It draws the table's view window and tells the table how many rows fit.
// Every move goes through the table (MoveTo, MoveBy, MoveFirst, MoveLast),
// which settles a pending record first; when settling fails nothing moves
// and the error goes to the application's report. Escape discards the
// pending record; leaving the list drops an untouched new one.
//
// The mouse wheel moves one record per notch.
class ContactList : public QAbstractScrollArea, public ardelo::DataLink {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)

public:
    // What the marker column shows in the current row.
    enum class Marker { None, Arrow, IBeam, Asterisk };
    static Marker markerFor(ardelo::RecordState state);
    // Draws a marker's 6 x 11 glyph centred in `cell`.
    static void drawMarker(QPainter& painter, const QRect& cell, Marker marker, const QColor& colour);

    // Pixel width of a data column: (width of '0' - overhang) x displayWidth
    // + overhang + 4, or the title's width + 4 when that is larger.
    static int columnWidth(const QFontMetrics& metrics, int displayWidth, const QString& title);

    static constexpr int kMarkerWidth = 11;
    static constexpr int kLineWidth = 1;

    explicit ContactList(QWidget* parent = nullptr);
    ~ContactList() override;

    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name);

    // Binds the list to a data source (null unbinds). The source must
    // outlive the binding; set it to null or destroy the list first.
    void setDataSource(ardelo::DataSource* source);
    ardelo::DataSource* dataSource() const { return m_link.dataSource(); }

    Marker currentMarker() const;
    int rowHeight() const;            // one row, its grid line included
    int dataColumnWidth() const { return m_columnWidth; }
    void setDataColumnWidth(int width);
    // Data rows that fit fully below the title row (at least 1).
    int visibleRows() const;
    // The view row shown at a point of the viewport, or -1.
    int rowAt(const QPoint& point) const;
    // The rows shown, as a screen reader reads them: how many, the name on
    // each, the current one (-1 when none), and a row's name cell in the
    // viewport (null when there is no such row).
    int shownRows() const;
    QString shownName(int row) const;
    int currentShownRow() const;
    QRect rowCell(int row) const;

    void dataEvent(ardelo::DataEvent event, const ardelo::Field* field) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ardelo::ContactTable* table() const;
    const ardelo::Field* field() const;
    QString title() const;
    // Gives the list the focus for its scroll bar; false when
    // the focus stayed elsewhere (a box refused to let it go).
    bool takeFocusForMouse();
    // The Menu key and Shift+F10: the context menu, as a right click asks.
    void requestMenuAtCurrentRow();
    // Tells a screen reader what changed: the names shown, the current row
    // (selected, and focused while the list has the focus).
    void tellAccessibility();

    void layoutChanged();             // font, field or size changed
    void updateScrollBars();
    void tellViewRows();
    void onScrollAction(int action);
    void onSliderReleased();
    int scrollPositionForTable() const;
    bool nearColumnEdge(const QPoint& point) const;
    int dataColumnLeft() const;       // viewport x of the data column

    void paintFixedCell(QPainter& painter, const QRect& cell) const;

    ardelo::FieldLink m_link{*this};
    int m_columnWidth = 64;
    bool m_columnSized = false;       // set by the user: kept across font changes
    int m_resizeFrom = -1;            // mouse x where a column drag started, -1 when none
    int m_resizeStartWidth = 0;
    int m_wheelRemainder = 0;
    bool m_focused = false;
    QStringList m_toldNames;          // the names a screen reader was last told
    int m_toldCurrent = -1;
};
