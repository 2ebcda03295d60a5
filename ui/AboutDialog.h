#pragma once

#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QPointer>

#include <memory>

namespace Ui {
class AboutDialog;
}

// The about window: the program's name, version and author. Modeless,
// fixed size, created hidden; OK, Enter and the close box hide it (the
// object stays), Escape does nothing. It is not a child of the main window:
// the application owns both and destroys this one first.
//
// Object names: window AboutBox, panel Panel1, programIcon ProgramIcon, programNameLabel/versionLabel/authorLabel/siteLabel Label1..Label4, okButton OKButton.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // Shows the window, brings it to the front and activates it. The first
    // showing centres it on the primary screen; later ones keep the place it
    // had when it was last hidden.
    void showAbout();

    // The window whose task-bar entry this one shares (the main window).
    // Applied as the native transient parent once both windows exist.
    void setOwnerWindow(QWidget* owner);

    // Where the first showing puts a window of `outerSize` (frame included)
    // on a screen of `screen`: centred, divisions toward zero, never left of
    // or above the screen's origin.
    static QPoint centredPlace(const QRect& screen, const QSize& outerSize);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void nameControls();
    void applyOwnerWindow();
    // Centres the outer window, client area and `frame` (none before the
    // window manager has framed it).
    void centreOnPrimaryScreen(const QMargins& frame);
    void centreLabels();

    const std::unique_ptr<Ui::AboutDialog> m_ui;
    QPointer<QWidget> m_owner;
    bool m_placed = false;  // shown at least once
    QPoint m_lastPlace;     // frame position when last hidden
};
