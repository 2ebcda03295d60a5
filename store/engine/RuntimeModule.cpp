/*
 * Loads a shared library at the first request for a symbol and looks up later ones through the
 * same handle, with one mutex guarding path and handle.
 */
#include "RuntimeModule.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <dlfcn.h>

namespace ardelo {

void RuntimeModule::setPath(const QString& path)
{
    const QMutexLocker lock(&m_mutex);
    m_path = path;
}

RuntimeModule::Entry RuntimeModule::entry(const char* symbol)
{
    const QMutexLocker lock(&m_mutex);
    Entry found;
    found.path = !m_path.isEmpty() ? m_path
                                   : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath()
            + QLatin1Char('/') + QLatin1String(m_fileName);
    // A failed load leaves the handle null, so the next call tries again; once loaded, a new
    // setPath() changes only the path reported.
    if (m_handle == nullptr) {
        m_handle = ::dlopen(QFile::encodeName(found.path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) {
            const char* why = ::dlerror();
            found.why = why != nullptr ? QString::fromLocal8Bit(why) : QStringLiteral("unknown cause");
            return found;
        }
    }
    found.address = ::dlsym(m_handle, symbol);
    if (found.address == nullptr)
        found.why = QStringLiteral("it has no %1").arg(QLatin1String(symbol));
    return found;
}

} // namespace ardelo
