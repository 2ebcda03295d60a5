/*
 * Runs one connection attempt at a time as a chain of event-loop callbacks: a host lookup, then
 * libpq polling, then either the handover of the connection or a pause before the next try.
 * m_trying gates the chain, so a callback that arrives after stop() starts nothing new. Timers and
 * queued calls are tied to m_context and end with it. Each stage replaces the notifier of the
 * stage before.
 */
#include "Redialer.h"

#include "HostLookup.h"
#include "Pq.h"

#include <QMetaObject>

#include <algorithm>

namespace ardelo::pg {

namespace {

constexpr int kFirstDelayMs = 500;
constexpr int kLongestDelayMs = 10000;
constexpr int kLongestTryMs = 10000;

} // namespace

Redialer::Redialer(QString conninfo, Connected connected)
    : m_conninfo(std::move(conninfo))
    , m_connected(std::move(connected))
{
    m_wait.setSingleShot(true);
    m_giveUp.setSingleShot(true);
    QObject::connect(&m_wait, &QTimer::timeout, &m_context, [this] { tryNow(); });
    QObject::connect(&m_giveUp, &QTimer::timeout, &m_context, [this] { tryLater(); });
}

Redialer::~Redialer()
{
    stop();
}

void Redialer::start()
{
    if (m_trying)
        return;
    m_trying = true;
    m_delayMs = 0;
    tryNow();
}

void Redialer::retryLater()
{
    if (m_trying)
        return;
    // Unlike start(), this keeps m_delayMs, which stop() leaves alone too: after a pause of 2000
    // ms the next one is 4000 ms.
    m_trying = true;
    tryLater();
}

void Redialer::stop() noexcept
{
    m_trying = false;
    m_wait.stop();
    m_giveUp.stop();
    m_notifier.reset();  // before its socket closes
    m_pending.reset();
    m_lookup.reset();
}

void Redialer::tryNow()
{
    if (!m_trying)
        return;
    m_notifier.reset();
    m_pending.reset();
    // One limit covers the lookup and the connect together, so it starts before either; on expiry
    // tryLater() drops whichever is in progress.
    m_giveUp.start(kLongestTryMs);
    m_lookup = std::make_unique<HostLookup>(m_conninfo);
    if (m_lookup->isDone()) {
        connectNow();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_lookup->readySocket(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &m_context, [this] {
        // The socket stays ready until the queued call runs, so a notifier left enabled would fire
        // again and queue duplicates.
        m_notifier->setEnabled(false);
        QMetaObject::invokeMethod(&m_context, [this] { connectNow(); }, Qt::QueuedConnection);
    });
}

void Redialer::connectNow()
{
    if (!m_trying || !m_lookup)
        return;
    m_notifier.reset();
    // Moving the lookup out leaves m_lookup null, so a second queued call returns at the guard
    // above.
    const std::unique_ptr<HostLookup> lookup = std::move(m_lookup);
    if (!lookup->failure().isEmpty()) {
        tryLater();
        return;
    }
    m_pending = std::make_unique<PendingConnection>(lookup->conninfo(), describeServer(m_conninfo));
    // libpq's rule: the first poll waits until the socket may be written.
    if (m_pending->lastStep() == PendingConnection::Step::Failed)
        tryLater();
    else
        watchSocket();
}

// Called out of the notifier's signal (queued), so that replacing the
// notifier never deletes the one emitting.
void Redialer::advance()
{
    if (!m_trying || !m_pending)
        return;
    switch (m_pending->poll()) {
    case PendingConnection::Step::WaitToRead:
    case PendingConnection::Step::WaitToWrite:
        watchSocket();
        return;
    case PendingConnection::Step::Failed:
        tryLater();
        return;
    case PendingConnection::Step::Connected: {
        // The connection is taken before stop() destroys m_pending. Stopping before the callback
        // clears m_trying, so the callback can call start() or retryLater() and have it take
        // effect.
        std::unique_ptr<Connection> made = m_pending->take();
        stop();
        m_connected(std::move(made));
        return;
    }
    }
}

void Redialer::watchSocket()
{
    const bool toRead = m_pending->lastStep() == PendingConnection::Step::WaitToRead;
    m_notifier = std::make_unique<QSocketNotifier>(m_pending->socket(),
                                                   toRead ? QSocketNotifier::Read : QSocketNotifier::Write);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &m_context, [this] {
        m_notifier->setEnabled(false);
        QMetaObject::invokeMethod(&m_context, [this] { advance(); }, Qt::QueuedConnection);
    });
}

void Redialer::tryLater()
{
    m_giveUp.stop();
    m_notifier.reset();
    m_pending.reset();
    m_lookup.reset();
    if (!m_trying)
        return;
    // Successive failures after start() give 500, 1000, 2000, 4000 and 8000 ms, then 10000 because
    // 16000 exceeds the cap.
    m_delayMs = m_delayMs == 0 ? kFirstDelayMs : std::min(2 * m_delayMs, kLongestDelayMs);
    m_wait.start(m_delayMs);
}

} // namespace ardelo::pg
