#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace ardelo::pg {

class Connection;
class HostLookup;
class PendingConnection;

// Makes a lost connection again in the background, while nothing asks for
// it: tries at once, then after 0.5 s, waiting twice as long after each
// failure up to 10 s. Each try goes on the event loop without waiting (the
// host name looked up in a thread, then libpq's non-blocking connect), so
// the window never freezes for it; a try still unanswered after 10 s is
// given up. Hands the connection over when
// made and stops.
class Redialer {
public:
    using Connected = std::function<void(std::unique_ptr<Connection>)>;

    Redialer(QString conninfo, Connected connected);
    ~Redialer();
    Redialer(const Redialer&) = delete;
    Redialer& operator=(const Redialer&) = delete;

    void start();          // nothing when trying already
    // After a connection made here was lost again at once: the next try
    // waits longer than the last, as after a failed one.
    void retryLater();
    void stop() noexcept;  // a connection made meanwhile some other way
    bool isTrying() const { return m_trying; }

private:
    void tryNow();
    void connectNow();
    void advance();
    void watchSocket();
    void tryLater();

    QString m_conninfo;
    Connected m_connected;
    QObject m_context;  // queued calls die with the redialer
    QTimer m_wait;      // until the next try
    QTimer m_giveUp;    // a try that takes too long
    std::unique_ptr<HostLookup> m_lookup;
    std::unique_ptr<PendingConnection> m_pending;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_delayMs = 0;
    bool m_trying = false;
};

} // namespace ardelo::pg
