#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace ardelo {

// While alive, the system's requests to end the program end it as closing
// the main window does (a contact being typed is written first): SIGTERM
// and SIGHUP (logout, shutdown, kill), and the session manager's request to
// save (commitDataRequest). A signal handler may do almost nothing: it
// writes the signal's number into a pipe of its own, and the main loop,
// which watches the pipe, asks the window to close. Should that close be
// refused (a contact that cannot be written, whose error is then shown), a
// second signal ends the program all the same. The previous handlers come
// back at the end.
class SystemEnd : public QObject {
public:
    // `close` asks the main window to close; `endAnyway` ends the loop.
    SystemEnd(std::function<void()> close, std::function<void()> endAnyway, QObject* parent = nullptr);
    ~SystemEnd() override;
    SystemEnd(const SystemEnd&) = delete;
    SystemEnd& operator=(const SystemEnd&) = delete;

    bool isWatching() const { return m_notifier != nullptr; }

private:
    void drain();

    std::function<void()> m_close;
    std::function<void()> m_endAnyway;
    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    int m_requests = 0;
};

} // namespace ardelo
