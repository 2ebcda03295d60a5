#pragma once

#include <QString>

#include <memory>

namespace ardelo::pg {

// libpq looks a server's host name up itself, blocking, for as long as the
// name server takes (a silent one: ten seconds and more). A HostLookup does
// it in a thread of its own instead, and gives the connection string with
// the addresses found as hostaddr beside each host (which still names the
// server for TLS and ~/.pgpass), so that libpq looks nothing up. Sockets,
// numeric addresses and a string with hostaddr already need no lookup; a
// name that cannot be found (or is not found in time) is left out, and a
// string left without any host fails to connect naming the cause.
class HostLookup {
public:
    explicit HostLookup(const QString& conninfo);
    ~HostLookup();  // a lookup still running ends by itself later
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Readable once the lookup is done (for poll or a socket notifier); -1
    // when nothing needed looking up.
    int readySocket() const;
    bool isDone() const;
    // Once done: the string to connect with, or nothing and why.
    QString conninfo() const;
    QString failure() const;  // "" when conninfo() may be used

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace ardelo::pg
