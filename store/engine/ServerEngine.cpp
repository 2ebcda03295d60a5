#include "ServerEngine.h"

#include "Error.h"
#include "RuntimeModule.h"

#include <cerrno>

// The engine's entry when the program has it linked in (the tests and
// benchmarks that also work the server's code directly, which must meet
// the one copy of it): then no module is loaded.
extern "C" const ardelo::ServerEngine& ardelo_server_engine() __attribute__((weak));

namespace ardelo::serverengine {

namespace {

RuntimeModule& module()
{
    static RuntimeModule loaded(kModuleName);
    return loaded;
}

[[noreturn]] void missing(const QString& path, const QString& why)
{
    throw EngineError(QStringLiteral("Cannot open a phone book on a server: its module \"%1\" cannot be loaded (%2)")
                          .arg(path, why),
                      EngineFault::Other, ENOENT);
}

// The engines, their errors and their callbacks live in the module's code.
void* entry(const char* symbol)
{
    const RuntimeModule::Entry found = module().entry(symbol);
    if (found.address == nullptr)
        missing(found.path, found.why);
    return found.address;
}

} // namespace

void setModulePath(const QString& path)
{
    module().setPath(path);
}

const ServerEngine& get()
{
    if (&ardelo_server_engine != nullptr)
        return ardelo_server_engine();
    using Entry = const ServerEngine& (*)();
    return reinterpret_cast<Entry>(entry(kEntry))();
}

} // namespace ardelo::serverengine
