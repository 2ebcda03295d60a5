#pragma once

#include <QProgressDialog>

class QWidget;

// The window-modal progress dialog of a long job of the window (import,
// export, printing): it shows itself only when the job lasts, with
// "Cancelar"; the job asks it now and then whether to go on.
class WorkProgress {
public:
    WorkProgress(QWidget* window, const QString& text);

    // Shows how far the job has come (0 to 1), lets events through and
    // tells whether to go on (false once "Cancelar" was pressed).
    bool report(double fraction);

    // Shows the dialog at once (before a question the job asks), so that it
    // does not show itself later over the question.
    void showNow();

private:
    QProgressDialog m_dialog;
};
