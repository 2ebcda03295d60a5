#include "Application.h"

#include "engine/Error.h"
#include "engine/Translations.h"
#include "engine/UserText.h"
#include "SystemEnd.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>

namespace ardelo {

namespace {

using MessageBox::Answer;

// A button of a message box: the program's own caption, or (for the
// captions the platform's boxes always drew in the user's language) Qt's
// standard button, captioned in the language Qt's texts follow.
struct ButtonChoice {
    const char16_t* ownText;  // null: Qt's text of `standard`
    QDialogButtonBox::StandardButton standard;
    Answer code;

    QString caption() const
    {
        if (ownText != nullptr)
            return QString::fromUtf16(ownText);
        QDialogButtonBox probe;
        return probe.addButton(standard)->text();
    }
};

constexpr ButtonChoice kOk{nullptr, QDialogButtonBox::Ok, Answer::Ok};
constexpr ButtonChoice kCancel{nullptr, QDialogButtonBox::Cancel, Answer::Cancel};
constexpr ButtonChoice kAbort{nullptr, QDialogButtonBox::Abort, Answer::Abort};
constexpr ButtonChoice kRetry{nullptr, QDialogButtonBox::Retry, Answer::Retry};
constexpr ButtonChoice kIgnore{nullptr, QDialogButtonBox::Ignore, Answer::Ignore};
// "Sim" and "Não" are the program's words, with their access letters.
constexpr ButtonChoice kYes{u"&Sim", QDialogButtonBox::NoButton, Answer::Yes};
constexpr ButtonChoice kNo{u"&Não", QDialogButtonBox::NoButton, Answer::No};

// The buttons of a message box, left to right. An unknown set falls back to
// OK alone.
std::vector<ButtonChoice> buttonsFor(MessageBox::Flags flags)
{
    switch (flags & MessageBox::ButtonsMask) {
    case MessageBox::OkCancel:
        return {kOk, kCancel};
    case MessageBox::AbortRetryIgnore:
        return {kAbort, kRetry, kIgnore};
    case MessageBox::YesNoCancel:
        return {kYes, kNo, kCancel};
    case MessageBox::YesNo:
        return {kYes, kNo};
    case MessageBox::RetryCancel:
        return {kRetry, kCancel};
    default:
        return {kOk};
    }
}

QMessageBox::Icon iconFor(MessageBox::Flags flags)
{
    switch (flags & MessageBox::IconMask) {
    case MessageBox::Critical:
        return QMessageBox::Critical;
    case MessageBox::Question:
        return QMessageBox::Question;
    case MessageBox::Warning:
        return QMessageBox::Warning;
    case MessageBox::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Makes `box` wide enough for the window manager to show its caption whole
// in its title bar beside the icon and the buttons it draws there. The
// window manager's title font is not known here: the application's font in
// bold stands for it, a little larger than most themes' title fonts. Once
// per box, before it first computes its size.
void widenForCaption(QMessageBox& box)
{
    static constexpr char kWidened[] = "ardeloWidenedForCaption";
    auto* const layout = qobject_cast<QGridLayout*>(box.layout());
    if (layout == nullptr || box.property(kWidened).toBool())
        return;
    box.setProperty(kWidened, true);
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    // An icon and three buttons about as wide as the title bar is high,
    // and the frame's padding.
    const int barHeight = metrics.height() + 8;
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 4 * barHeight + 24;
    layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), layout->rowCount(), 0, 1,
                    layout->columnCount());
}

// The message of an error as the user reads it.
QString messageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

void reportToApplication(const std::exception& error)
{
    if (Application* const application = Application::instance())
        application->ReportError(error);
    else
        qWarning("Unreported error: %s", error.what());
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Ardelo"));
    setDesktopFileName(QStringLiteral(ARDELO_APP_ID));
    const QLocale language = textsLocale(QLocale::system());
    installTranslations(*this, language);
    // A right-to-left translation would mirror every window, designed left to right.
    setLayoutDirection(Qt::LeftToRight);
    // Numbers and dates in the language of the texts ("200.000 contatos").
    QLocale::setDefault(language);
    // The designs' "MS Sans Serif" 8 points, which Linux does not have, is
    // named in them as Liberation Sans, which keeps the labels within their
    // designed widths. A substitution would do the same at a cost: asked
    // for a family that is not installed, Qt's font database first has
    // fontconfig sort every font as its fallbacks (about 5 M instructions
    // at start). This one stays for any text that names the old family.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    // Closing a window other than the main one only hides it; the loop ends
    // when the main window accepts a close (see notify()).
    setQuitOnLastWindowClosed(false);
}

Application::~Application()
{
    destroyForms();
}

Application* Application::instance()
{
    return dynamic_cast<Application*>(QCoreApplication::instance());
}

void Application::setTitle(const QString& title)
{
    m_title = title;
}

QWidget* Application::mainForm() const
{
    return m_forms.empty() ? nullptr : m_forms.front().get();
}

void Application::registerForm(std::unique_ptr<QWidget> form)
{
    m_forms.push_back(std::move(form));
}

void Application::destroyForms()
{
    while (!m_forms.empty())
        m_forms.pop_back();
}

int Application::run()
{
    QWidget* const main = mainForm();
    if (main != nullptr) {
        // Linux hands a program no request to show its window maximised or
        // minimised, so the main window is shown as designed.
        main->show();
        main->activateWindow();
        // The system's requests to end (signals, the session) close the
        // window as the user would; the X server going away ends the
        // program from inside Qt through exit(), where the atexit handler
        // settles what is typed.
        const SystemEnd systemEnd([main] { main->close(); }, [this] { exit(0); });
        static const bool settleAtExitRegistered = std::atexit(&Application::settleAtExit) == 0;
        (void)settleAtExitRegistered;
        m_running = true;
        exec();
        m_running = false;
    }
    for (const auto& form : m_forms)
        form->hide();
    destroyForms();
    return 0;
}

void Application::settleAtExit()
{
    Application* const application = instance();
    if (application == nullptr || !application->m_running || application->mainForm() == nullptr)
        return;
    application->m_running = false;
    // The close event alone, as the close box sends it: the window writes
    // what is typed. Nothing can be shown (there is no display left): a
    // question the close would ask is answered as "Sim" (drop it and
    // close), errors are never shown.
    application->setMessageBoxHandler([](const QString&, const QString&, MessageBox::Flags) { return MessageBox::Answer::Yes; });
    QCloseEvent close;
    sendEvent(application->mainForm(), &close);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // Qt's own boxes (a file dialog's "replace it?") as well as ours.
    if (event->type() == QEvent::Show)
        if (auto* const box = qobject_cast<QMessageBox*>(receiver))
            widenForCaption(*box);
    const bool closingMain = event->type() == QEvent::Close && receiver != nullptr && receiver == mainForm();
    const bool handled = QApplication::notify(receiver, event);
    // The main window may refuse to close (a pending contact it cannot
    // write); only an accepted close ends the loop.
    if (closingMain && event->isAccepted())
        exit(0);
    return handled;
}

MessageBox::Answer Application::messageBox(const QString& text, const QString& caption, MessageBox::Flags flags)
{
    if (m_messageBoxHandler)
        return m_messageBoxHandler(text, caption, flags);

    const QPointer<QWidget> previouslyActive = activeWindow();

    // Owned by the window the user works in (a progress dialog the box
    // interrupts, the main window), so that the window manager keeps the
    // box over it and minimises them together. Before the main window
    // shows, or while it is minimised (a question as the system ends the
    // program), by none: the box shows on its own.
    const auto onScreen = [](QWidget* window) { return window != nullptr && window->isVisible() && !window->isMinimized(); };
    QWidget* owner = activeModalWidget();
    if (!onScreen(owner))
        owner = previouslyActive;
    if (!onScreen(owner))
        owner = onScreen(mainForm()) ? mainForm() : nullptr;
    QMessageBox box(owner);
    box.setWindowModality(Qt::ApplicationModal);
    // A dialog's frame: caption and close box, no minimise or maximise.
    box.setWindowFlags(dialogFrameFlags());
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(iconFor(flags));

    // Action role for every button keeps them in the given order and leaves
    // Escape and the close box without effect unless there is a Cancel (or a
    // lone OK), as on the platform the program comes from.
    std::vector<std::pair<QAbstractButton*, MessageBox::Answer>> codes;
    for (const ButtonChoice& choice : buttonsFor(flags)) {
        QPushButton* const button = box.addButton(choice.caption(), QMessageBox::ActionRole);
        codes.emplace_back(button, choice.code);
        if (choice.code == MessageBox::Answer::Cancel)
            box.setEscapeButton(button);
    }
    if (codes.size() == 1)
        box.setEscapeButton(codes.front().first);
    const std::size_t defaultIndex = (flags & MessageBox::DefaultButtonMask) >> MessageBox::DefaultButtonShift;
    box.setDefaultButton(static_cast<QPushButton*>(codes[defaultIndex < codes.size() ? defaultIndex : 0].first));

    box.exec();

    MessageBox::Answer result = MessageBox::Answer::NoButton;
    for (const auto& [button, code] : codes) {
        if (button == box.clickedButton())
            result = code;
    }
    if (previouslyActive && previouslyActive->isVisible())
        previouslyActive->activateWindow();
    return result;
}

Qt::WindowFlags dialogFrameFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint;
}

void Application::setMessageBoxHandler(MessageBoxHandler handler)
{
    m_messageBoxHandler = std::move(handler);
}

void Application::ReportError(const std::exception& error)
{
    if (dynamic_cast<const Abort*>(&error) != nullptr)
        return;
    const QString text = reportText(messageOf(error));
    // The failing handler may be a focus change or a mouse press in the
    // middle of Qt's own processing: the box waits for the event loop.
    ++m_pendingReports;
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            --m_pendingReports;
            messageBox(text, m_title, MessageBox::Critical);
        },
        Qt::QueuedConnection);
}

QString Application::reportText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString Application::startupFailureText(const std::exception& error)
{
    const auto* const own = dynamic_cast<const Error*>(&error);
    const QString kind = own != nullptr ? QString::fromLatin1(own->kind()) : QStringLiteral("Exception");
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const auto offset = static_cast<quint32>(own != nullptr ? own->raiseOffset() : 0);
    const QString address = QStringLiteral("%1").arg(offset, 8, 16, QLatin1Char('0')).toUpper();
    const QString message = messageOf(error);
    const QString period = !message.isEmpty() && !message.endsWith(u'.') ? QStringLiteral(".") : QString();
    constexpr qsizetype kLimit = 1023;
    return UserText::tr("Exception %1 in module %2 at %3.\n%4%5").arg(kind, module, address, message, period).left(kLimit);
}

QString Application::startupFailureCaption()
{
    return UserText::tr("Application Error");
}

QString Application::unknownErrorText()
{
    return QStringLiteral("Erro desconhecido");
}

void Application::reportStartupFailure(const std::exception& error)
{
    messageBox(startupFailureText(error), startupFailureCaption(), startupFailureFlags);
}

void Application::reportUnknownStartupFailure()
{
    reportStartupFailure(std::runtime_error(UserText::tr("Unknown exception").toStdString()));
}

void guarded(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& error) {
        reportToApplication(error);
    } catch (...) {
        reportToApplication(Error(Application::unknownErrorText()));
    }
}

} // namespace ardelo
