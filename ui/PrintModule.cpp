#include "PrintModule.h"

#include "engine/Error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>

namespace ardelo::printmodule {

namespace {

struct Module {
    QMutex mutex;
    QString path;  // chosen by setModulePath(), else beside the program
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
    throw Error(QCoreApplication::translate("ContactPrinting",
                                            "Não é possível imprimir: o módulo de impressão \"%1\" não pôde ser "
                                            "carregado (%2).")
                    .arg(path, why));
}

} // namespace

void setModulePath(const QString& path)
{
    const QMutexLocker lock(&module().mutex);
    module().path = path;
}

const PrintModule& get()
{
    Module& m = module();
    const QMutexLocker lock(&m.mutex);
    const QString path = m.path.isEmpty() ? besideProgram() : m.path;
    if (m.handle == nullptr) {
        // Never unloaded: the module's print jobs live in its code.
        m.handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (m.handle == nullptr) {
            const char* why = ::dlerror();
            missing(path, why != nullptr ? QString::fromLocal8Bit(why) : QStringLiteral("?"));
        }
    }
    void* found = ::dlsym(m.handle, kEntry);
    if (found == nullptr)
        missing(path, QLatin1String(kEntry));
    using Entry = const PrintModule& (*)();
    return reinterpret_cast<Entry>(found)();
}

} // namespace ardelo::printmodule
