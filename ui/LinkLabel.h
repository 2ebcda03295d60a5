#pragma once

#include <QColor>
#include <QLabel>

// A static text that acts as a link: activated when the left button is
// pressed and released inside it, or by a screen reader's press action. It
// draws its designed colour, except on a dark window, where that colour
// would be unreadable and the palette's link colour is taken instead. It
// never takes the keyboard focus.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // The colour on a light window (the design's navy unless set).
    void setDesignedColour(const QColor& colour);
    QColor designedColour() const { return m_designed; }

    // Whether `window` is a dark background, on which dark text cannot be read.
    static bool isDark(const QColor& window);

    // What a click does (a screen reader's press action).
    void activate() { emit activated(); }

signals:
    void activated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColour();

    QColor m_designed{0, 0, 128};
    bool m_pressed = false;
    bool m_applying = false;
};
