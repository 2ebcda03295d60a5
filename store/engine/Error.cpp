#include "Error.h"

#include <dlfcn.h>

namespace ardelo {

namespace {

// Offset of `address` from the base of the image (executable or library)
// that contains it; 0 when it cannot be told.
std::uintptr_t imageOffset(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr)
        return 0;
    return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

} // namespace

// Not inlined, so that the return address is the code that raised the error
// (or the constructor of a derived kind, which is just as telling).
__attribute__((noinline)) Error::Error(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
    , m_raiseOffset(imageOffset(__builtin_return_address(0)))
{
}

EngineError::EngineError(QString message, EngineFault fault, int systemError)
    : EngineError(std::move(message), fault, 0, systemError)
{
}

EngineError::EngineError(QString message, EngineFault fault, int engineCode, int systemError)
    : Error(std::move(message))
    , m_fault(fault)
    , m_engineCode(engineCode)
    , m_systemError(systemError)
{
}

Abort::Abort()
    : Error(QStringLiteral("Operation aborted"))
{
}

} // namespace ardelo
