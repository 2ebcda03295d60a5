/*
 * Takes the capabilities that override file modes out of the calling thread's effective set, and
 * puts the saved set back on destruction if anything was changed.
 */
#include "FileModesBind.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ardelo::test {

namespace {

// Both capability numbers are below 32, so their bits are in data[0].
constexpr unsigned kDrop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool capabilities(bool set, __user_cap_data_struct (&data)[2])
{
    // Version 3 uses two 32-bit sets, hence the array of two; pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

[[noreturn]] void cannot(const char* what)
{
    throw std::runtime_error(std::string("file modes cannot be made to bind: ") + what + ": " + std::strerror(errno));
}

} // namespace

FileModesBind::FileModesBind()
{
    __user_cap_data_struct data[2]{};
    if (!capabilities(false, data))
        cannot("capget");
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    if ((data[0].effective & kDrop) == 0)
        return;  // modes bind already
    data[0].effective &= ~kDrop;
    if (!capabilities(true, data))
        cannot("capset");
    m_changed = true;
}

FileModesBind::~FileModesBind()
{
    if (!m_changed)
        return;
    __user_cap_data_struct data[2]{};
    // Read again so that only the effective bits are replaced.
    capabilities(false, data);
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    capabilities(true, data);
}

} // namespace ardelo::test
