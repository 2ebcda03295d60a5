// libFuzzer target: the input is a Paradox table, read as the importer reads
// it, through the ardelo-paradox process beside this program. pxlib may
// crash, abort or hang on a damaged table in that process: here the answer
// must be an ImportError, never a crash, a hang or a sanitizer report.

#include "transfer/ImportError.h"
#include "transfer/ParadoxReader.h"

#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string g_helper;

const std::string& scratchFile()
{
    static const std::string file = [] {
        std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/ardelo-fuzz-px-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/BANCO.DB";
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    // The reading process is built beside this target.
    std::string self = (*argv)[0];
    g_helper = self.substr(0, self.rfind('/') + 1) + "ardelo-paradox";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = scratchFile();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size))
        std::abort();
    ::close(fd);
    try {
        ardelo::io::ParadoxReader reader(QString::fromStdString(path), QStringLiteral("BANCO.DB"),
                                         QString::fromStdString(g_helper));
        ardelo::io::SourceContact contact;
        while (reader.next(contact)) {
        }
    } catch (const ardelo::io::ImportError&) {
    }
    return 0;
}
