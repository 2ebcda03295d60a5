#include "MainWindow.h"

#include "AboutDialog.h"
#include "Application.h"
#include "ContactList.h"
#include "ContactTable.h"
#include "DataLineEdit.h"
#include "DataSource.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

using ardelo::RecordState;

namespace {

// Where the window stands and how large it is, frame and caption included.
constexpr QPoint kDesignedPlace{341, 211};
constexpr QSize kOuterSize{634, 423};

const QString kDeleteQuestion = QStringLiteral("Tem certeza que deseja excluir o contato ");

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    move(kDesignedPlace);
    // Labels and static texts are as large as their text in the font at hand.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();

    m_table = new ardelo::ContactTable(this);
    m_table->setObjectName(QStringLiteral("Table1"));
    m_table->setTableName(QStringLiteral("banco.db"));
    m_dataSource = new ardelo::DataSource(this);
    m_dataSource->setObjectName(QStringLiteral("DataSource1"));
    m_dataSource->setAutoEdit(true);
    m_dataSource->setDataSet(m_table);
    bindControls();

    ardelo::guardedConnect(m_ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    ardelo::guardedConnect(m_ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    ardelo::guardedConnect(m_ui->Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    ardelo::guardedConnect(m_ui->Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    m_ui->StaticText2->installEventFilter(this);

    // Raises when banco.db cannot be opened: the window is then never shown.
    m_table->open();

    // The first activation puts the focus into the ID box.
    m_ui->DBEdit1->setFocus(Qt::TabFocusReason);
}

MainWindow::~MainWindow()
{
    // Controls go before the table they are bound to.
    m_dataSource->setDataSet(nullptr);
}

void MainWindow::bindControls()
{
    for (int number = 1; number <= 6; ++number)
        DBEdit(number)->setDataSource(m_dataSource);
    m_ui->DBGrid1->setDataSource(m_dataSource);
}

DataLineEdit* MainWindow::DBEdit(int number) const
{
    DataLineEdit* const boxes[] = {m_ui->DBEdit1, m_ui->DBEdit2, m_ui->DBEdit3,
                              m_ui->DBEdit4, m_ui->DBEdit5, m_ui->DBEdit6};
    Q_ASSERT(number >= 1 && number <= 6);
    return boxes[number - 1];
}

ContactList* MainWindow::DBGrid1() const
{
    return m_ui->DBGrid1;
}

QLineEdit* MainWindow::Edit1() const
{
    return m_ui->Edit1;
}

void MainWindow::setAboutBox(AboutDialog* aboutBox)
{
    m_aboutBox = aboutBox;
}

void MainWindow::Button1Click()
{
    m_table->AppendBlank();
    m_ui->DBEdit2->setFocus(Qt::OtherFocusReason);
}

void MainWindow::Button2Click()
{
    // "Gravar" saves: a pending contact is written now (with the required
    // check); with nothing pending it starts editing the current contact.
    switch (m_table->state()) {
    case RecordState::Editing:
    case RecordState::Inserting:
        m_table->WritePending();
        break;
    case RecordState::Browsing:
    case RecordState::Closed:
        m_table->StartEdit();
        break;
    }
}

void MainWindow::Button3Click()
{
    if (m_table->HasNoRecords())
        return;
    const QString question = kDeleteQuestion + m_ui->DBEdit2->text() + QLatin1Char('?');
    const int answer = ardelo::Application::instance()->messageBox(
        question, QStringLiteral("Atenção!"),
        ardelo::mb::YesNo | ardelo::mb::IconQuestion | ardelo::mb::DefaultButton2);
    if (answer == ardelo::answer::Yes)
        m_table->DeleteCurrent();
}

void MainWindow::Edit1Change()
{
    m_table->FindNamePrefix(QStringLiteral("nome"), m_ui->Edit1->text());
}

void MainWindow::StaticText2Click()
{
    if (m_aboutBox != nullptr)
        m_aboutBox->showAbout();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing writes a typed contact as moving to another one would; when
    // that fails (no name) the error is shown and the window stays open.
    bool settled = false;
    ardelo::guarded([&] {
        m_table->SettlePending();
        settled = true;
    });
    if (settled)
        event->accept();
    else
        event->ignore();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_sized)
        return;
    m_sized = true;
    fitOuterSize();
    // A window manager reports its frame only after framing the window.
    QTimer::singleShot(0, this, &MainWindow::fitOuterSize);
}

// The designed size includes the frame and the caption; without a window
// manager there is no frame and the client area takes the whole size.
void MainWindow::fitOuterSize()
{
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    resize(kOuterSize.width() - frame.left() - frame.right(),
           kOuterSize.height() - frame.top() - frame.bottom());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The link runs its handler when the left button is pressed and
    // released inside it.
    if (watched == m_ui->StaticText2) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_linkPressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool clicked = m_linkPressed && mouse->button() == Qt::LeftButton
                && m_ui->StaticText2->rect().contains(mouse->position().toPoint());
            m_linkPressed = false;
            if (clicked)
                ardelo::guarded([this] { StaticText2Click(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}
