#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

// Shows how far a long repair of the phone book's name keys has come (after
// another program added or renamed many contacts): a modal progress
// dialog naming the phone book, without a cancel button, that appears
// only when the repair lasts and goes when it ends. report() is the
// table's repair-progress callback.
class KeyRepairProgress : public QObject {
public:
    KeyRepairProgress(QWidget* window, QString phoneBookName);

    void report(qint64 done, qint64 total);

    // The dialog while a repair goes on; null otherwise.
    QProgressDialog* dialog() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QString m_phoneBookName;
    QPointer<QProgressDialog> m_dialog;
};
