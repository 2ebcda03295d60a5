#pragma once

#include <QApplication>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

namespace ardelo {

// The application's message box in Qt's words. A box is described by one
// set of buttons | one icon | the default button | the modality; the values
// are the flag bits the error report and the test seam have always carried
// (buttons in bits 0-3, icon 4-7, default button 8-9, task-modal 13), so a
// recorded box reads as it always has.
namespace MessageBox {

// The buttons, left to right.
enum Buttons : unsigned {
    Ok = 0x0,
    OkCancel = 0x1,
    AbortRetryIgnore = 0x2,
    YesNoCancel = 0x3,
    YesNo = 0x4,
    RetryCancel = 0x5,
};

enum Icon : unsigned {
    NoIcon = 0x00,
    Critical = 0x10,
    Question = 0x20,
    Warning = 0x30,
    Information = 0x40,
};

// The button Enter presses until the user moves the focus.
enum DefaultButton : unsigned {
    FirstButtonDefault = 0x000,
    SecondButtonDefault = 0x100,
    ThirdButtonDefault = 0x200,
};

// TaskModal is carried by the start-up failure box; every box blocks the
// whole application either way.
enum Modality : unsigned {
    ApplicationModal = 0x0000,
    TaskModal = 0x2000,
};

using Flags = unsigned;  // Buttons | Icon | DefaultButton | Modality

template <typename T>
concept FlagPart = std::same_as<T, Buttons> || std::same_as<T, Icon> || std::same_as<T, DefaultButton>
    || std::same_as<T, Modality>;

// Built-in | between two different enumerations is deprecated: this one
// combines the parts into Flags.
template <FlagPart A, FlagPart B>
constexpr Flags operator|(A a, B b)
{
    return static_cast<Flags>(a) | static_cast<Flags>(b);
}

inline constexpr Flags ButtonsMask = 0x00F;
inline constexpr Flags IconMask = 0x0F0;
inline constexpr Flags DefaultButtonMask = 0x300;
inline constexpr int DefaultButtonShift = 8;

// The button that closed the box; NoButton when it was closed without one.
enum class Answer : int {
    NoButton = 0,
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
};

} // namespace MessageBox

// The application object: title, the windows it owns, the main loop, the
// application's message box and the one way errors reach the user.
class Application : public QApplication {
public:
    // Names the application "Ardelo" and maps the designs' font onto one
    // that is installed. The loop does not end when the last window closes:
    // only the main window's accepted close ends it.
    Application(int& argc, char** argv);
    ~Application() override;  // destroys the windows still owned, last created first

    // The running application (null when there is none).
    static Application* instance();

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    // Creates a window owned by the application, hidden. The first window
    // created becomes the main window. If its construction raises, the
    // half-built window is gone, the start-up failure box is shown and false
    // is returned: the caller then ends with exit code 1.
    template <class Form>
    bool createForm(Form*& reference);

    // Creates a window owned by the application once the program runs (one
    // made the first time it is asked for), hidden; what its construction
    // raises reaches the caller. Destroyed before the windows made earlier.
    template <class Form>
    Form* addForm();

    QWidget* mainForm() const;

    // Shows the main window, runs the loop until the main window accepts a
    // close, then hides and destroys the windows, last created first.
    // Returns the exit code (0).
    int run();

    // The application's message box: text, caption and MessageBox flags in,
    // the button pressed out (Answer::NoButton when the box is closed
    // without one). Application-modal: every other window is blocked while
    // it is open; the window that was active is active again after.
    MessageBox::Answer messageBox(const QString& text, const QString& caption, MessageBox::Flags flags);

    // Test seam: while set, messageBox() calls this instead of showing a box
    // and returns its answer. An empty handler restores the real box.
    using MessageBoxHandler
        = std::function<MessageBox::Answer(const QString& text, const QString& caption, MessageBox::Flags flags)>;
    void setMessageBoxHandler(MessageBoxHandler handler);
    const MessageBoxHandler& messageBoxHandler() const { return m_messageBoxHandler; }

    // Shows an error that escaped an event handler: the silent kind is
    // dropped; otherwise reportText() of its message in the message box with
    // the title as caption and the icon MessageBox::Critical. The box is shown once
    // control is back in the event loop, never inside the failing handler.
    void ReportError(const std::exception& error);

    // Reports queued by ReportError and not shown yet.
    int pendingReports() const { return m_pendingReports; }

    // The text ReportError shows for a message.
    static QString reportText(const QString& message);
    // The text of the start-up failure box ("Exception %s in module %s at %p.\n%s%s").
    static QString startupFailureText(const std::exception& error);
    // Caption and flags of the start-up failure box.
    static QString startupFailureCaption();
    static constexpr MessageBox::Flags startupFailureFlags
        = MessageBox::Ok | MessageBox::Critical | MessageBox::TaskModal;

    // The text reported for something thrown that is not a std::exception.
    static QString unknownErrorText();

    // Delivers every event; ends the loop once the main window has accepted
    // a close event (a refused close keeps the program running).
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void registerForm(std::unique_ptr<QWidget> form);
    void reportStartupFailure(const std::exception& error);
    void reportUnknownStartupFailure();
    void destroyForms();
    // Registered with atexit: a program ended by exit() inside the loop
    // (Qt does so when the X server goes away) writes what is typed first.
    static void settleAtExit();

    QString m_title;
    std::vector<std::unique_ptr<QWidget>> m_forms;
    MessageBoxHandler m_messageBoxHandler;
    int m_pendingReports = 0;
    bool m_running = false;  // inside run()'s loop
};

// The window flags of the program's dialogs (message boxes, the about
// window): a caption with the close box, no minimise or maximise box; the
// window manager draws a dialog's frame.
Qt::WindowFlags dialogFrameFlags();

// Runs `handler` inside the application's error guard: any exception it
// raises ends it and goes to Application::ReportError (something that is
// not a std::exception is reported with a generic text); nothing unwinds
// into the caller (which is usually a Qt frame).
void guarded(const std::function<void()>& handler) noexcept;

// connect() whose slot runs inside the guard, for slots that can fail.
// `slot` is either a member function of `receiver` (of its class or a base)
// or a callable run in `receiver`'s context (a lambda, with or without
// parameters, generic or not). As with connect(), the slot may take fewer
// arguments than the signal carries: the leading ones are passed.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection guardedConnect(const Sender* sender, Signal signal, Receiver* receiver, Slot slot)
{
    if constexpr (std::is_member_function_pointer_v<Slot>) {
        // The constraint lets connect() find how many of the signal's
        // arguments the slot takes.
        return QObject::connect(sender, signal, receiver,
            [receiver, slot](auto&&... args) requires std::invocable<Slot, Receiver*, decltype(args)...>
            {
                guarded([&] { std::invoke(slot, receiver, std::forward<decltype(args)>(args)...); });
            });
    } else {
        return QObject::connect(sender, signal, receiver,
            [slot = std::move(slot)](auto&&... args) mutable requires std::invocable<Slot&, decltype(args)...>
            {
                guarded([&] { std::invoke(slot, std::forward<decltype(args)>(args)...); });
            });
    }
}

template <class Form>
bool Application::createForm(Form*& reference)
{
    reference = nullptr;
    try {
        reference = addForm<Form>();
        return true;
    } catch (const std::exception& error) {
        reportStartupFailure(error);
    } catch (...) {
        reportUnknownStartupFailure();
    }
    return false;
}

template <class Form>
Form* Application::addForm()
{
    auto form = std::make_unique<Form>();
    Form* const created = form.get();
    registerForm(std::move(form));
    return created;
}

} // namespace ardelo
