#include "RecordLocks.h"

#include "Error.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ardelo {

RecordLocks::~RecordLocks()
{
    close();
}

void RecordLocks::open(dev_t device, ino_t inode)
{
    close();
    m_prefix = "ardelo-record-lock/" + QByteArray::number(quint64(device), 16) + '/'
        + QByteArray::number(quint64(inode), 16) + '/';
}

void RecordLocks::close() noexcept
{
    for (const auto& [id, socket] : m_held)
        ::close(socket);
    m_held.clear();
    m_prefix.clear();
}

bool RecordLocks::tryLock(qint64 id)
{
    if (m_held.count(id) != 0)
        return true;
    const QByteArray name = m_prefix + QByteArray::number(id);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract namespace: no file, and
    // gone with the last socket bound to it.
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    // SOCK_CLOEXEC: a program started by us must not keep our locks alive.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        const int error = errno;
        throw EngineError(QStringLiteral("Cannot lock the record: %1").arg(QString::fromLocal8Bit(std::strerror(error))), error);
    }
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        m_held.emplace(id, socket);
        return true;
    }
    const int error = errno;
    ::close(socket);
    if (error == EADDRINUSE)
        return false;
    throw EngineError(QStringLiteral("Cannot lock the record: %1").arg(QString::fromLocal8Bit(std::strerror(error))), error);
}

void RecordLocks::unlock(qint64 id) noexcept
{
    const auto held = m_held.find(id);
    if (held == m_held.end())
        return;
    ::close(held->second);
    m_held.erase(held);
}

} // namespace ardelo
