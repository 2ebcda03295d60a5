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

// Flags of the application's message box (the values of the Windows API,
// kept so that callers and tests speak one language).
namespace mb {
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned OkCancel = 0x1;
inline constexpr unsigned AbortRetryIgnore = 0x2;
inline constexpr unsigned YesNoCancel = 0x3;
inline constexpr unsigned YesNo = 0x4;
inline constexpr unsigned RetryCancel = 0x5;
inline constexpr unsigned IconStop = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconWarning = 0x30;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned DefaultButton2 = 0x100;
inline constexpr unsigned DefaultButton3 = 0x200;
inline constexpr unsigned TaskModal = 0x2000;
} // namespace mb

// Answers of the message box.
namespace answer {
inline constexpr int Failed = 0;
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace answer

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

    QWidget* mainForm() const;

    // Shows the main window, runs the loop until the main window accepts a
    // close, then hides and destroys the windows, last created first.
    // Returns the exit code (0).
    int run();

    // The application's message box: text, caption and mb:: flags in, the
    // answer:: code of the pressed button out (answer::Failed when the box
    // is closed without a button). Application-modal: every other window is
    // blocked while it is open; the window that was active is active again
    // after.
    int messageBox(const QString& text, const QString& caption, unsigned flags);

    // Test seam: while set, messageBox() calls this instead of showing a box
    // and returns its answer. An empty handler restores the real box.
    using MessageBoxHandler = std::function<int(const QString& text, const QString& caption, unsigned flags)>;
    void setMessageBoxHandler(MessageBoxHandler handler);
    const MessageBoxHandler& messageBoxHandler() const { return m_messageBoxHandler; }

    // Shows an error that escaped an event handler: the silent kind is
    // dropped; otherwise reportText() of its message in the message box with
    // the title as caption and flags mb::IconStop. The box is shown once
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
    static constexpr unsigned startupFailureFlags = mb::Ok | mb::IconStop | mb::TaskModal;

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

    QString m_title;
    std::vector<std::unique_ptr<QWidget>> m_forms;
    MessageBoxHandler m_messageBoxHandler;
    int m_pendingReports = 0;
};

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
        auto form = std::make_unique<Form>();
        Form* const created = form.get();
        registerForm(std::move(form));
        reference = created;
        return true;
    } catch (const std::exception& error) {
        reportStartupFailure(error);
    } catch (...) {
        reportUnknownStartupFailure();
    }
    return false;
}

} // namespace ardelo
