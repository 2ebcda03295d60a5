#include "SystemEnd.h"

#include "Application.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ardelo {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// The pipe's end the handler writes to: a signal handler reaches nothing
// else. One SystemEnd at a time owns it.
volatile sig_atomic_t writeEnd = -1;
struct sigaction previous[2];

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd >= 0)
        (void)!::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

SystemEnd::SystemEnd(std::function<void()> close, std::function<void()> endAnyway, QObject* parent)
    : QObject(parent)
    , m_close(std::move(close))
    , m_endAnyway(std::move(endAnyway))
{
    if (writeEnd >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &previous[i]);
    }
    // Logging out: what is typed is written, and the program ends, as
    // when its window is closed. (Direct: the session waits for the answer.)
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { guarded(m_close); },
                Qt::DirectConnection);
}

SystemEnd::~SystemEnd()
{
    if (m_notifier == nullptr)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void SystemEnd::drain()
{
    unsigned char bytes[16];
    ssize_t got = 0;
    int requests = 0;
    while ((got = ::read(m_pipe[0], bytes, sizeof bytes)) > 0)
        requests += int(got);
    if (requests == 0)
        return;
    m_requests += requests;
    // The first request closes as the user would; a later one, after a
    // close that was refused, ends the program.
    if (m_requests == requests)
        guarded(m_close);
    if (m_requests > 1)
        guarded(m_endAnyway);
}

} // namespace ardelo
