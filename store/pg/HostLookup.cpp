/*
 * Turns a connection string with host names into one that also carries their numeric addresses,
 * without blocking the caller. The constructor parses the string and either finishes at once,
 * keeping it as given, or hands the hosts to a detached thread. That thread resolves them in
 * order, rebuilds the string, stores the result under the mutex and writes one byte to a pipe.
 * Callers wait on the pipe or poll isDone(), and only then read conninfo() and failure().
 */
#include "HostLookup.h"

#include <libpq-fe.h>

#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ardelo::pg {

namespace {

// One entry of the rebuilt lists. A host with several addresses gives several of these, and
// hostaddr stays empty for a socket or numeric host.
struct Endpoint {
    QString host;
    QString hostaddr;
    QString port;
};

bool needsLookup(const QString& host)
{
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')))
        return false;  // a Unix socket
    const QByteArray text = host.toUtf8();
    unsigned char address[sizeof(in6_addr)];
    // inet_pton returns 1 only for a valid literal; the buffer is sized for IPv6, so an IPv4
    // address fits too.
    return ::inet_pton(AF_INET, text.constData(), address) != 1 && ::inet_pton(AF_INET6, text.constData(), address) != 1;
}

// A value in key=value form: quoted, with quotes and backslashes escaped.
QString quotedValue(const QString& value)
{
    QString escaped = value;
    // Backslashes go first, or those added before quotes would be doubled: it's becomes 'it\'s'.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QStringList addressesOf(const QString& host, QString* failure)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    QStringList addresses;
    if (error != 0) {
        *failure = QStringLiteral("could not translate host name \"%1\" to address: %2")
                       .arg(host, QString::fromLocal8Bit(::gai_strerror(error)));
        return addresses;
    }
    for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(each->ai_addr, each->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0
            && !addresses.contains(QString::fromLatin1(text)))
            addresses << QString::fromLatin1(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

} // namespace

// Owned jointly by the HostLookup and its thread, so whichever ends last closes the pipe. Both
// ends stay open until then, and a late write still has a reader.
struct HostLookup::Shared {
    std::mutex mutex;
    bool done = false;
    QString conninfo;
    QString failure;
    int pipe[2] = {-1, -1};

    ~Shared()
    {
        for (const int fd : pipe)
            if (fd >= 0)
                ::close(fd);
    }
};

HostLookup::HostLookup(const QString& conninfo)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->conninfo = conninfo;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    PQfreemem(error);
    if (options == nullptr) {
        m_shared->done = true;  // libpq says what is wrong with it
        return;
    }
    QStringList rest;  // every other setting, as key=value
    QStringList hosts;
    QStringList ports;
    bool hostaddr = false;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        // Settings absent from the string stay absent, so libpq still applies its own defaults to
        // them.
        if (option->val == nullptr)
            continue;
        const QString value = QString::fromUtf8(option->val);
        if (qstrcmp(option->keyword, "host") == 0)
            hosts = value.split(QLatin1Char(','));
        else if (qstrcmp(option->keyword, "port") == 0)
            ports = value.split(QLatin1Char(','));
        else if (qstrcmp(option->keyword, "hostaddr") == 0)
            hostaddr = true;
        else
            rest << QString::fromUtf8(option->keyword) + QLatin1Char('=') + quotedValue(value);
    }
    PQconninfoFree(options);
    bool lookup = false;
    for (const QString& host : hosts)
        lookup = lookup || needsLookup(host);
    // The pipe is created only if a lookup is needed. If that fails, the string stays as given and
    // libpq resolves the names itself.
    if (hostaddr || !lookup || ::pipe2(m_shared->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_shared->done = true;
        return;
    }
    std::thread([shared = m_shared, hosts, ports, rest] {
        std::vector<Endpoint> endpoints;
        QString failure;
        for (int i = 0; i < hosts.size(); ++i) {
            // A single port serves every host; otherwise ports pair with hosts by position.
            const QString port = ports.isEmpty() ? QString() : ports.size() == 1 ? ports.front() : ports.value(i);
            if (!needsLookup(hosts[i])) {
                endpoints.push_back(Endpoint{hosts[i], QString(), port});
                continue;
            }
            for (const QString& address : addressesOf(hosts[i], &failure))
                endpoints.push_back(Endpoint{hosts[i], address, port});
        }
        QString resolved;
        if (!endpoints.empty()) {
            // The three lists must stay equally long, as libpq pairs them by position. With
            // host=a,b port=5432 and two addresses for a, host becomes a,a,b and port
            // 5432,5432,5432.
            QStringList host, address, port;
            for (const Endpoint& endpoint : endpoints) {
                host << endpoint.host;
                address << endpoint.hostaddr;
                port << endpoint.port;
            }
            QStringList settings = rest;
            settings << QStringLiteral("host=") + quotedValue(host.join(QLatin1Char(',')))
                     << QStringLiteral("hostaddr=") + quotedValue(address.join(QLatin1Char(',')));
            if (!ports.isEmpty())
                settings << QStringLiteral("port=") + quotedValue(port.join(QLatin1Char(',')));
            resolved = settings.join(QLatin1Char(' '));
        }
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->done = true;
        shared->conninfo = resolved;
        // A failed name is reported only if no host at all is left; with several failures, the
        // last one stands.
        shared->failure = resolved.isEmpty() ? failure : QString();
        const char ready = 1;
        // Written after the results are stored, and never read here, so the descriptor stays
        // readable.
        [[maybe_unused]] const ssize_t written = ::write(shared->pipe[1], &ready, 1);
    }).detach();
}

HostLookup::~HostLookup() = default;

int HostLookup::readySocket() const
{
    // Needs no lock: the descriptors are set before the thread starts and don't change afterwards.
    return m_shared->pipe[0];
}

bool HostLookup::isDone() const
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->done;
}

QString HostLookup::conninfo() const
{
    // Until the lookup is done this is still the original string, with its names unresolved.
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->conninfo;
}

QString HostLookup::failure() const
{
    // Also empty while the lookup runs, so check isDone() first.
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->failure;
}

} // namespace ardelo::pg
