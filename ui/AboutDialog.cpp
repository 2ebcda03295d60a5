#include "AboutDialog.h"

#include "ui_AboutDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// The picture and the four lines of text stand on this vertical line of the panel.
constexpr int kPanelMiddle = 141;

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AboutDialog>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    // Only the main window's closing ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    centreLabels();
    m_ui->OKButton->setFocus(Qt::OtherFocusReason);
    connect(m_ui->OKButton, &QPushButton::clicked, this, &AboutDialog::OKButtonClick);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::centreLabels()
{
    // Each label is as wide as its text in the font actually used, which
    // need not be the designed one; its middle stays on the panel's middle.
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4}) {
        const int width = label->fontMetrics().horizontalAdvance(label->text()) + 2;
        label->setGeometry(kPanelMiddle - width / 2, label->y(), width, label->height());
    }
}

void AboutDialog::showAbout()
{
    applyOwnerWindow();
    if (!m_placed)
        centreOnPrimaryScreen();
    else if (!isVisible())
        move(m_lastPlace);
    show();
    if (!m_placed) {
        // The frame is known only now; centre again if it changed the outer size.
        centreOnPrimaryScreen();
        m_placed = true;
    }
    raise();
    activateWindow();
}

void AboutDialog::setOwnerWindow(QWidget* owner)
{
    m_owner = owner;
    applyOwnerWindow();
}

void AboutDialog::applyOwnerWindow()
{
    if (!m_owner)
        return;
    QWindow* const ownerHandle = m_owner->window()->windowHandle();
    if (!ownerHandle)
        return;  // the main window is not created yet; done at the first showing
    if (!windowHandle())
        create();
    windowHandle()->setTransientParent(ownerHandle);
}

void AboutDialog::OKButtonClick()
{
    close();
}

QPoint AboutDialog::centredPlace(const QRect& screen, const QSize& outerSize)
{
    return {screen.x() + std::max(0, (screen.width() - outerSize.width()) / 2),
            screen.y() + std::max(0, (screen.height() - outerSize.height()) / 2)};
}

void AboutDialog::centreOnPrimaryScreen()
{
    const QScreen* const screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint place = centredPlace(screen->geometry(), frameGeometry().size());
    if (pos() != place)
        move(place);
}

void AboutDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close this window; Enter presses OK (QDialog's default button).
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutDialog::hideEvent(QHideEvent* event)
{
    m_lastPlace = pos();
    QDialog::hideEvent(event);
}
