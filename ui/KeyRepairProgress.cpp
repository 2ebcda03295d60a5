#include "KeyRepairProgress.h"

#include <QKeyEvent>
#include <QProgressDialog>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

constexpr int kSteps = 1000;
// A repair that ends sooner shows nothing.
constexpr int kShowAfterMs = 500;

} // namespace

KeyRepairProgress::KeyRepairProgress(QWidget* window, QString phoneBookName)
    : QObject(window)
    , m_window(window)
    , m_phoneBookName(std::move(phoneBookName))
{
}

void KeyRepairProgress::report(qint64 done, qint64 total)
{
    if (total <= 0)
        return;
    if (done >= total) {
        if (m_dialog) {
            m_dialog->setValue(kSteps);
            m_dialog->deleteLater();
            m_dialog = nullptr;
        }
        return;
    }
    if (!m_dialog) {
        m_dialog = new QProgressDialog(
            QStringLiteral("Organizando os contatos que outro programa acrescentou a \"%1\"…").arg(m_phoneBookName),
            QString(), 0, kSteps, m_window);
        m_dialog->setWindowTitle(QStringLiteral("Ardelo"));
        // Without a close box: the repair cannot be cancelled. Some window
        // managers (openbox) keep the close box of any window with a
        // caption whatever it asks, so this one has a border and no caption;
        // its text says what it is.
        m_dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->installEventFilter(this);
        m_dialog->setMinimumDuration(kShowAfterMs);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setValue(0);
    }
    m_dialog->setValue(int(std::clamp<qint64>(done * kSteps / total, 0, kSteps - 1)));
}

// A window manager may still offer to close the window (its menu, a key):
// the repair goes on, so the window stays (a progress dialog closed would
// come back at its next step). Escape does not close it either.
bool KeyRepairProgress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dialog) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

QProgressDialog* KeyRepairProgress::dialog() const
{
    return m_dialog;
}
