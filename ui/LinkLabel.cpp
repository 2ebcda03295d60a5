/*
 * Turns a text label into a clickable link whose colour stays readable. A press records whether
 * the left button began it, and the release decides from that whether to emit activated().
 * Construction, a new designed colour and palette changes all go through applyColour(), which
 * picks the text colour from the window colour behind it.
 */
#include "LinkLabel.h"

#include "Accessibility.h"

#include <QEvent>
#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget* parent)
    : QLabel(parent)
{
    accessibility::installInterfaces();
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    applyColour();
}

void LinkLabel::setDesignedColour(const QColor& colour)
{
    m_designed = colour;
    applyColour();
}

bool LinkLabel::isDark(const QColor& window)
{
    return window.lightnessF() < 0.5;
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget that took the press also gets the release when the pointer has left it, so the
    // rect() test lets the user cancel by dragging off.
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (clicked)
        emit activated();
}

void LinkLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColour();
}

// The text colour follows the window behind it: the designed colour on a
// light one, the palette's link colour (which a dark colour scheme makes
// light) on a dark one.
void LinkLabel::applyColour()
{
    const QColor wanted = isDark(palette().color(QPalette::Window)) ? palette().color(QPalette::Link) : m_designed;
    QPalette colours = palette();
    if (colours.color(QPalette::Active, QPalette::WindowText) == wanted
        && colours.color(QPalette::Inactive, QPalette::WindowText) == wanted)
        return;
    colours.setColor(QPalette::Active, QPalette::WindowText, wanted);
    colours.setColor(QPalette::Inactive, QPalette::WindowText, wanted);
    // setPalette() delivers PaletteChange to this widget before it returns; the flag keeps
    // changeEvent() from entering this method again.
    m_applying = true;
    setPalette(colours);
    m_applying = false;
}
