/*
 * Turns a job's fraction into dialog steps and asks about cancellation only after pending events
 * have run.
 */
#include "WorkProgress.h"

#include <QCoreApplication>

namespace {

constexpr int kSteps = 1000;
constexpr int kShowAfterMs = 500;

} // namespace

WorkProgress::WorkProgress(QWidget* window, const QString& text)
    : m_dialog(text, QCoreApplication::translate("WorkProgress", "Cancelar"), 0, kSteps, window)
{
    m_dialog.setWindowTitle(QCoreApplication::applicationName());
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setMinimumDuration(kShowAfterMs);
    // Otherwise reaching step 1000 would reset and hide the dialog.
    m_dialog.setAutoReset(false);
    m_dialog.setValue(0);
}

bool WorkProgress::report(double fraction)
{
    // Truncates: 0.2507 becomes step 250.
    m_dialog.setValue(int(fraction * kSteps));
    QCoreApplication::processEvents();
    return !m_dialog.wasCanceled();
}

void WorkProgress::showNow()
{
    m_dialog.show();
}
