/*
 * Fits a designed rectangle into an available area, and passes a window's frame margins to a
 * callback once they are known. Placing is plain arithmetic, one axis at a time; waiting is done
 * by an event filter the window owns.
 */
#include "FramePlacement.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace frame_placement {

namespace {

int placeAlong(int designed, int length, int areaStart, int areaLength)
{
    // Also keeps the clamp's upper bound from falling below its lower one; what does not fit hangs
    // over the far end.
    if (length >= areaLength)
        return areaStart;
    // Designed 900, length 300 in an area of 0 to 1000 gives 700.
    return std::clamp(designed, areaStart, areaStart + areaLength - length);
}

// Watches the window's events for the first one after which the frame is
// known; then reports it and goes away.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* window, std::function<void(const QMargins&)> framed)
        : QObject(window)
        , m_window(window)
        , m_framed(std::move(framed))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && mayReportFrame(event->type()) && m_window->windowHandle() != nullptr) {
            const QMargins margins = m_window->windowHandle()->frameMargins();
            // All-zero margins count as not framed yet, so the watch goes on.
            if (!margins.isNull()) {
                // Unhooked before the callback, whose own moves or resizes would otherwise report
                // again; deletion is deferred because this object's filter is still running.
                m_window->removeEventFilter(this);
                deleteLater();
                m_framed(margins);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The events a window receives when its window manager frames it.
    static bool mayReportFrame(QEvent::Type type)
    {
        return type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate
            || type == QEvent::ActivationChange || type == QEvent::Paint;
    }

    QWidget* const m_window;  // the parent
    const std::function<void(const QMargins&)> m_framed;
};

} // namespace

QRect placeWithin(const QRect& designed, const QRect& available)
{
    return {placeAlong(designed.x(), designed.width(), available.x(), available.width()),
            placeAlong(designed.y(), designed.height(), available.y(), available.height()),
            designed.width(), designed.height()};
}

void whenFramed(QWidget* window, std::function<void(const QMargins&)> framed)
{
    new FrameWatcher(window, std::move(framed));
}

} // namespace frame_placement
