#include "AboutDialog.h"

#include "Application.h"
#include "FramePlacement.h"
#include "ui_AboutDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// The picture and the four lines of text stand on this vertical line of the panel.
constexpr int kPanelMiddle = 141;

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AboutDialog>())
{
    m_ui->setupUi(this);
    nameControls();
    setWindowFlags(ardelo::dialogFrameFlags() | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    // Only the main window's closing ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    centreLabels();
    m_ui->okButton->setFocus(Qt::OtherFocusReason);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QWidget::close);
}

AboutDialog::~AboutDialog() = default;

// The controls keep the object names they have always been found by; see
// the list in the header.
void AboutDialog::nameControls()
{
    const std::pair<QWidget*, const char*> names[] = {
        {m_ui->panel, "Panel1"}, {m_ui->programIcon, "ProgramIcon"}, {m_ui->programNameLabel, "Label1"},
        {m_ui->versionLabel, "Label2"}, {m_ui->authorLabel, "Label3"}, {m_ui->siteLabel, "Label4"},
        {m_ui->okButton, "OKButton"},
    };
    for (const auto& [control, name] : names)
        control->setObjectName(QLatin1StringView(name));
}

void AboutDialog::centreLabels()
{
    // Each label is as wide as its text in the font actually used, which
    // need not be the designed one; its middle stays on the panel's middle.
    for (QLabel* label : {m_ui->programNameLabel, m_ui->versionLabel, m_ui->authorLabel, m_ui->siteLabel}) {
        const int width = label->fontMetrics().horizontalAdvance(label->text()) + 2;
        label->setGeometry(kPanelMiddle - width / 2, label->y(), width, label->height());
    }
}

void AboutDialog::showAbout()
{
    applyOwnerWindow();
    if (!m_placed)
        centreOnPrimaryScreen(QMargins());
    else if (!isVisible())
        move(m_lastPlace);
    show();
    if (!m_placed) {
        m_placed = true;
        // Centred by the outer size, which counts the frame once the window
        // manager has framed the window (a moment after it is mapped).
        frame_placement::whenFramed(this, [this](const QMargins& frame) { centreOnPrimaryScreen(frame); });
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

QPoint AboutDialog::centredPlace(const QRect& screen, const QSize& outerSize)
{
    return {screen.x() + std::max(0, (screen.width() - outerSize.width()) / 2),
            screen.y() + std::max(0, (screen.height() - outerSize.height()) / 2)};
}

void AboutDialog::centreOnPrimaryScreen(const QMargins& frame)
{
    const QScreen* const screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The outer size from the fixed client size and the frame just reported:
    // the widget's own copies of its frame and size can still be those from
    // before the window manager framed it, and a move by frame position
    // would go through them. The client area is placed instead.
    const QSize clientSize = minimumSize();
    const QPoint place = centredPlace(screen->geometry(), clientSize.grownBy(frame));
    setGeometry(QRect(place + QPoint(frame.left(), frame.top()), clientSize));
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
