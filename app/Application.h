#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace ardelo {

// Flags of the application's message box (the values of the Windows API,
// kept so that callers and tests speak one language).
namespace mb {
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned OkCancel = 0x1;
inline constexpr unsigned YesNo = 0x4;
inline constexpr unsigned IconStop = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconWarning = 0x30;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned DefaultButton2 = 0x100;
inline constexpr unsigned TaskModal = 0x2000;
} // namespace mb

// Answers of the message box.
namespace answer {
inline constexpr int Failed = 0;
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace answer

// The application object: title, the windows it owns, the main loop, the
// application's message box and the one way errors reach the user.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // The running application (null when there is none).
    static Application* instance();

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    // Creates a window owned by the application. The first window created
    // becomes the main window. If its construction raises, the half-built
    // window is gone, the start-up failure box is shown and false is
    // returned: the caller then ends with exit code 1.
    template <class Form>
    bool createForm(Form*& reference);

    QWidget* mainForm() const;

    // Shows the main window, runs the loop until the main window is closed,
    // then hides and destroys the windows, last created first. Returns the
    // exit code (0).
    int run();

    // The application's message box: text, caption and mb:: flags in, the
    // answer:: code of the pressed button out. Every other window is blocked
    // while it is open; the window that was active is active again after.
    int messageBox(const QString& text, const QString& caption, unsigned flags);

    // Test seam: while set, messageBox() calls this instead of showing a box.
    using MessageBoxHandler = std::function<int(const QString& text, const QString& caption, unsigned flags)>;
    void setMessageBoxHandler(MessageBoxHandler handler);

    // Shows an error that escaped an event handler: the silent kind is
    // dropped; otherwise its message, with "." appended after a last
    // character above ".", in the message box with the title as caption and
    // flags mb::IconStop. The box is shown once control is back in the event
    // loop, never inside the failing handler.
    void ReportError(const std::exception& error);

    // The text ReportError shows for a message.
    static QString reportText(const QString& message);
    // The text of the start-up failure box ("Exception %s in module %s at %p.\n%s%s").
    static QString startupFailureText(const std::exception& error);

private:
    void registerForm(std::unique_ptr<QWidget> form);
    void reportStartupFailure(const std::exception& error);

    QString m_title;
    std::vector<std::unique_ptr<QWidget>> m_forms;
    MessageBoxHandler m_messageBoxHandler;
};

// Runs `handler` inside the application's error guard: any exception it
// raises ends it and goes to Application::ReportError; nothing unwinds into
// the caller (which is usually a Qt frame).
void guarded(const std::function<void()>& handler) noexcept;

// connect() whose slot runs inside the guard, for slots that can fail.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection guardedConnect(Sender* sender, Signal signal, Receiver* receiver, Slot slot)
{
    return QObject::connect(sender, signal, receiver, [slot = std::move(slot)](auto&&... args) {
        guarded([&] { std::invoke(slot, args...); });
    });
}

template <class Form>
bool Application::createForm(Form*& reference)
{
    try {
        auto form = std::make_unique<Form>();
        reference = form.get();
        registerForm(std::move(form));
        return true;
    } catch (const std::exception& error) {
        reference = nullptr;
        reportStartupFailure(error);
        return false;
    }
}

} // namespace ardelo
