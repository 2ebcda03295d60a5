#include "ServerEngine.h"

#include "Error.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>
#include <cerrno>

// The engine's entry when the program has it linked in (the tests and
// benchmarks that also work the server's code directly, which must meet
// the one copy of it): then no module is loaded.
extern "C" const ardelo::ServerEngine& ardelo_server_engine() __attribute__((weak));

namespace ardelo::serverengine {

namespace {

struct Module {
    QMutex mutex;
    QString path;      // chosen by setModulePath(), else beside the program
    void* handle = nullptr;
};

Module& module()
{
    static Module loaded;
    return loaded;
}

QString besideProgram()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QLatin1Char('/')
        + QLatin1String(kModuleName);
}

[[noreturn]] void missing(const QString& path, const QString& why)
{
    throw EngineError(QStringLiteral("Cannot open a phone book on a server: its module \"%1\" cannot be loaded (%2)")
                          .arg(path, why),
                      EngineFault::Other, ENOENT);
}

} // namespace

void setModulePath(const QString& path)
{
    const QMutexLocker lock(&module().mutex);
    module().path = path;
}

namespace {

void* entry(const char* symbol)
{
    Module& m = module();
    const QMutexLocker lock(&m.mutex);
    const QString path = m.path.isEmpty() ? besideProgram() : m.path;
    if (m.handle == nullptr) {
        // Never unloaded: the engines, their errors and their callbacks
        // live in its code.
        m.handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (m.handle == nullptr) {
            const char* why = ::dlerror();
            missing(path, why != nullptr ? QString::fromLocal8Bit(why) : QStringLiteral("unknown cause"));
        }
    }
    void* found = ::dlsym(m.handle, symbol);
    if (found == nullptr)
        missing(path, QStringLiteral("it has no %1").arg(QLatin1String(symbol)));
    return found;
}

} // namespace

const ServerEngine& get()
{
    if (&ardelo_server_engine != nullptr)
        return ardelo_server_engine();
    using Entry = const ServerEngine& (*)();
    return reinterpret_cast<Entry>(entry(kEntry))();
}

} // namespace ardelo::serverengine
