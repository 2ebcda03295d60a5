// libFuzzer target: the input, after its first byte, is a file of contacts;
// the first byte says whether it is read as a vCard, as CSV or as a
// spreadsheet (.xlsx). Every
// contact is read until the end or an ImportError; a crash, a hang, another
// exception, unbounded memory or a sanitizer report is a fault.

#include "transfer/CsvReader.h"
#include "transfer/FileKind.h"
#include "transfer/ImportError.h"
#include "transfer/SheetRows.h"
#include "transfer/VCardReader.h"

#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const std::string& scratchFile()
{
    static const std::string file = [] {
        std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/ardelo-fuzz-read-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/contatos";
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string& path = scratchFile();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || (size > 1 && ::write(fd, data + 1, size - 1) != ssize_t(size - 1)))
        std::abort();
    ::close(fd);
    const QString file = QString::fromStdString(path);
    try {
        (void)ardelo::io::detectFileKind(file);
        std::unique_ptr<ardelo::io::ContactReader> reader;
        if (data[0] & 2)
            reader = std::make_unique<ardelo::io::CsvReader>(
                std::make_unique<ardelo::io::SheetRows>(file, QStringLiteral("contatos")));
        else if (data[0] & 1)
            reader = std::make_unique<ardelo::io::CsvReader>(file, QStringLiteral("contatos"));
        else
            reader = std::make_unique<ardelo::io::VCardReader>(file, QStringLiteral("contatos"));
        ardelo::io::SourceContact contact;
        while (reader->next(contact)) {
        }
    } catch (const ardelo::io::ImportError&) {
    }
    return 0;
}
