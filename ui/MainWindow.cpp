#include "MainWindow.h"

#include "AboutDialog.h"
#include "Application.h"
#include "ContactList.h"
#include "ContactPrinting.h"
#include "table/ContactTable.h"
#include "ContactTransfer.h"
#include "DataLineEdit.h"
#include "table/DataSource.h"
#include "engine/Error.h"
#include "FramePlacement.h"
#include "LinkLabel.h"
#include "KeyRepairProgress.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <utility>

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
    nameControls();
    placeOuterFrame(QMargins());
    // Labels and static texts are as large as their text in the font at hand.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();

    m_table = new ardelo::ContactTable(this);
    m_table->setObjectName(QStringLiteral("Table1"));
    m_table->setFilePath(QStringLiteral("banco.db"));
    m_dataSource = new ardelo::DataSource(this);
    m_dataSource->setObjectName(QStringLiteral("DataSource1"));
    m_dataSource->setAutoEdit(true);
    m_dataSource->setDataSet(m_table);
    bindControls();

    ardelo::guardedConnect(m_ui->newButton, &QPushButton::clicked, this, &MainWindow::newContact);
    ardelo::guardedConnect(m_ui->saveButton, &QPushButton::clicked, this, &MainWindow::saveContact);
    ardelo::guardedConnect(m_ui->deleteButton, &QPushButton::clicked, this, &MainWindow::deleteContact);
    ardelo::guardedConnect(m_ui->searchEdit, &QLineEdit::textChanged, this, &MainWindow::searchTextChanged);
    ardelo::guardedConnect(m_ui->aboutLink, &LinkLabel::activated, this, &MainWindow::showAbout);
    // Contacts in and out, where a desktop program keeps them: the list's
    // context menu (the window's layout stays as it is).
    m_transfer = new ContactTransfer(this, m_table);
    m_printing = new ContactPrinting(this, m_table);
    m_ui->contactList->setContextMenuPolicy(Qt::CustomContextMenu);
    ardelo::guardedConnect(m_ui->contactList, &QWidget::customContextMenuRequested, this, &MainWindow::showListMenu);
    addKeys();

    // Opening may first repair the keys of contacts another program added.
    auto* repairProgress = new KeyRepairProgress(this, m_table->filePath());
    // A wait for the server that lasts shows the busy cursor; the window
    // keeps repainting meanwhile.
    m_table->setServerWait([](bool waiting) {
        if (waiting)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    m_table->setRepairProgress([repairProgress](qint64 done, qint64 total) { repairProgress->report(done, total); });
    // Raises when banco.db cannot be opened: the window is then never shown.
    m_table->open();
    // A phone book that may not be written says so from the start, not
    // only when a command is refused.
    if (m_table->isReadOnly())
        setWindowTitle(tr("Ardelo - somente leitura"));
    // One that may be written but opened read-only all the same (its keys
    // could not be repaired for want of disk) also says why, once, as soon
    // as the window is up.
    if (const QString notice = m_table->openingNotice(); !notice.isEmpty()) {
        QTimer::singleShot(0, this, [notice] {
            ardelo::guarded([&] {
                namespace MessageBox = ardelo::MessageBox;
                ardelo::Application::instance()->messageBox(notice, QStringLiteral("Ardelo"),
                                                             MessageBox::Ok | MessageBox::Information);
            });
        });
    }

    // The first activation puts the focus into the ID box.
    m_ui->idEdit->setFocus(Qt::TabFocusReason);
}

MainWindow::~MainWindow()
{
    // Controls go before the table they are bound to.
    m_dataSource->setDataSet(nullptr);
}

// The controls keep the object names they have always been found by
// (findChild, accessibility tools, scripts); see the list in the header.
void MainWindow::nameControls()
{
    const std::pair<QWidget*, const char*> names[] = {
        {m_ui->idEdit, "DBEdit1"}, {m_ui->nomeEdit, "DBEdit2"}, {m_ui->telefoneEdit, "DBEdit3"},
        {m_ui->telefoneComercialEdit, "DBEdit4"}, {m_ui->celularEdit, "DBEdit5"}, {m_ui->emailEdit, "DBEdit6"},
        {m_ui->contactList, "DBGrid1"}, {m_ui->newButton, "Button1"}, {m_ui->saveButton, "Button2"},
        {m_ui->deleteButton, "Button3"}, {m_ui->searchGroup, "GroupBox1"}, {m_ui->searchEdit, "Edit1"},
        {m_ui->searchPicture, "Image1"}, {m_ui->logoPicture, "Image2"}, {m_ui->idLabel, "Label1"},
        {m_ui->nomeLabel, "Label2"}, {m_ui->telefoneLabel, "Label3"}, {m_ui->telefoneComercialLabel, "Label4"},
        {m_ui->celularLabel, "Label5"}, {m_ui->emailLabel, "Label6"}, {m_ui->versionLabel, "Label7"},
        {m_ui->titleLabel, "StaticText1"}, {m_ui->aboutLink, "StaticText2"},
    };
    for (const auto& [control, name] : names)
        control->setObjectName(QLatin1StringView(name));
    // What a screen reader says for the search (the other boxes are named
    // by their labels, the buttons by their captions).
    m_ui->searchGroup->setAccessibleName(m_ui->searchGroup->title());
    m_ui->searchEdit->setAccessibleName(tr("Pesquisar nome"));
}

// Keys for what the Tab cycle leaves out (the list, its menu, the about
// window) and for the three buttons. The captions stay as designed: the
// buttons' keys are shortcuts, not access letters in their text.
void MainWindow::addKeys()
{
    // A button's own shortcut clicks it a moment later (its animation), after
    // keys typed meanwhile: these click at once, in the order of the keys.
    // From the list, the focus first leaves it for the button as a click
    // takes it, so that the list's leaving (which drops an untouched new
    // contact) comes before the command, not after it.
    const std::pair<QPushButton*, QKeyCombination> buttonKeys[] = {
        {m_ui->newButton, Qt::ALT | Qt::Key_N},
        {m_ui->saveButton, Qt::ALT | Qt::Key_G},
        {m_ui->deleteButton, Qt::ALT | Qt::Key_E},
    };
    for (const auto& [button, keys] : buttonKeys) {
        QPushButton* const pressed = button;
        connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, this, [this, pressed] {
            if (m_ui->contactList->hasFocus())
                pressed->setFocus(Qt::ShortcutFocusReason);
            pressed->click();
        });
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::ALT | Qt::Key_L)})
        ardelo::guardedConnect(new QShortcut(keys, this), &QShortcut::activated, this, &MainWindow::focusList);
    ardelo::guardedConnect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
                           &MainWindow::showAbout);
    // The list is not a tab stop, but Ctrl+Tab and Ctrl+Shift+Tab leave it
    // for the controls on either side of its place in the designed order:
    // the search box before it, the ID box (the cycle's start) after it.
    QWidget::setTabOrder(m_ui->searchEdit, m_ui->contactList);
}

void MainWindow::focusList()
{
    m_ui->contactList->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::bindControls()
{
    for (int number = 1; number <= 6; ++number)
        fieldEdit(number)->setDataSource(m_dataSource);
    m_ui->contactList->setDataSource(m_dataSource);
}

DataLineEdit* MainWindow::fieldEdit(int number) const
{
    DataLineEdit* const boxes[] = {m_ui->idEdit, m_ui->nomeEdit, m_ui->telefoneEdit,
                                   m_ui->telefoneComercialEdit, m_ui->celularEdit, m_ui->emailEdit};
    Q_ASSERT(number >= 1 && number <= 6);
    return boxes[number - 1];
}

ContactList* MainWindow::contactList() const
{
    return m_ui->contactList;
}

QLineEdit* MainWindow::searchEdit() const
{
    return m_ui->searchEdit;
}

void MainWindow::setAboutDialog(AboutDialog* aboutDialog)
{
    m_aboutDialog = aboutDialog;
}

void MainWindow::newContact()
{
    m_table->AppendBlank();
    m_ui->nomeEdit->setFocus(Qt::OtherFocusReason);
}

void MainWindow::saveContact()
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

bool MainWindow::askYesNo(const QString& question) const
{
    namespace MessageBox = ardelo::MessageBox;
    return ardelo::Application::instance()->messageBox(
               question, QStringLiteral("Atenção!"),
               MessageBox::YesNo | MessageBox::Question | MessageBox::SecondButtonDefault)
        == MessageBox::Answer::Yes;
}

bool MainWindow::anythingTyped() const
{
    if (m_table->modified())
        return true;
    for (int number = 1; number <= 6; ++number)
        if (fieldEdit(number)->isChanged())
            return true;
    return false;
}

void MainWindow::deleteContact()
{
    if (m_table->HasNoRecords())
        return;
    // A book that may only be read says so at once, rather than asking to
    // delete what it will then refuse to.
    m_table->requireWritable();
    const QString name = m_ui->nomeEdit->text();
    // A new contact has no name to ask about: an untouched one is simply
    // dropped, one with something typed is asked about as what it is.
    if (m_table->state() == RecordState::Inserting && name.trimmed().isEmpty()) {
        if (!anythingTyped() || askYesNo(tr("Descartar o contato novo, que ainda não tem nome?")))
            m_table->DeleteCurrent();
        return;
    }
    if (askYesNo(kDeleteQuestion + name + QLatin1Char('?')))
        m_table->DeleteCurrent();
}

void MainWindow::showListMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ListMenu"));
    QAction* importAction = menu.addAction(QStringLiteral("Importar contatos..."));
    QAction* exportAction = menu.addAction(QStringLiteral("Exportar contatos..."));
    QAction* printAction = menu.addAction(tr("Imprimir contatos..."));
    // The list asks with a point of its viewport, where rows are drawn.
    QAction* chosen = menu.exec(m_ui->contactList->viewport()->mapToGlobal(at));
    if (chosen == importAction)
        m_transfer->importContacts();
    else if (chosen == exportAction)
        m_transfer->exportContacts();
    else if (chosen == printAction)
        m_printing->printContacts();
}

void MainWindow::searchTextChanged()
{
    m_table->FindNamePrefix(QStringLiteral("nome"), m_ui->searchEdit->text());
}

void MainWindow::setAboutDialogMaker(AboutDialogMaker maker)
{
    m_makeAboutDialog = std::move(maker);
}

void MainWindow::showAbout()
{
    if (m_aboutDialog == nullptr && m_makeAboutDialog)
        m_aboutDialog = m_makeAboutDialog();
    if (m_aboutDialog != nullptr)
        m_aboutDialog->showAbout();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing writes a typed contact as moving to another one would. One
    // that cannot be written (no name, changed by another program) neither
    // keeps the window open for good nor is lost without a word: the user
    // chooses whether to drop it and close.
    QString failure;
    try {
        m_table->SettlePending();
        event->accept();
        return;
    } catch (const ardelo::Abort&) {
        event->ignore();  // already answered for
        return;
    } catch (const ardelo::Error& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = ardelo::Application::unknownErrorText();
    }
    bool dropped = false;
    ardelo::guarded([&] {
        if (askYesNo(tr("O contato não pode ser gravado: %1\n\nDescartar o contato e fechar o Ardelo?")
                         .arg(ardelo::Application::reportText(failure)))) {
            m_table->DiscardPending();
            dropped = true;
        }
    });
    if (dropped)
        event->accept();
    else
        event->ignore();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    ardelo::guarded([this] {
        if (m_table->state() == RecordState::Editing || m_table->state() == RecordState::Inserting)
            m_table->DiscardPending();
    });
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    frame_placement::whenFramed(this, [this](const QMargins& frame) { placeOuterFrame(frame); });
}

// The designed place and size are those of the outer frame, which the
// window manager reports once it has framed the window; until then (and
// without a window manager, which draws no frame) the client area takes the
// whole of it. A screen too small for the designed place (a high-density
// screen scaled to a small logical size) moves the window into its
// available area.
void MainWindow::placeOuterFrame(const QMargins& frame)
{
    QRect outer(kDesignedPlace, kOuterSize);
    if (const QScreen* const where = screen())
        outer = frame_placement::placeWithin(outer, where->availableGeometry());
    // The client area is placed, not the frame: a move by frame position goes
    // through the widget's own copy of the frame, which can still be the one
    // from before the window manager framed the window.
    setGeometry(outer.marginsRemoved(frame));
}
