// ardelo-paradox: reads a Paradox table for the importer, in a process of its
// own, so that a damaged or hostile table that makes pxlib crash or abort
// ends this process and not the program that imports.
//
//   ardelo-paradox TABLE.db
//
// Writes the table's fields and raw records on standard output (see
// transfer/ParadoxProtocol.h). The table is opened with fopen("rb") and never
// written: pxlib's own PX_open_file would open it "rb+". No target encoding
// is set (the importer decodes the raw bytes by the table's code page) and no
// memo file is attached.
#include "transfer/ParadoxProtocol.h"

extern "C" {  // paradox.h declares C functions without saying so
#include <paradox.h>
}

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ARDELO_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARDELO_ADDRESS_SANITIZER
#endif
#endif

// Marks the texts of the messages for lupdate: the importer shows them
// translated (transfer/ParadoxProtocol.h).
#define QT_TRANSLATE_NOOP(context, text) text

namespace {

using namespace ardelo::io::paradox;

std::string g_firstError;  // the first message pxlib reported

void onPxError(pxdoc_t*, int, const char* message, void*)
{
    if (g_firstError.empty() && message != nullptr)
        g_firstError = message;
}

void put(const void* data, std::size_t size)
{
    if (std::fwrite(data, 1, size, stdout) != size)
        std::_Exit(3);  // the importer went away
}

void putU32(std::uint32_t value)
{
    put(&value, sizeof value);
}

// `text` is one of the texts marked below, `number` what its %1 stands for.
[[noreturn]] void fail(const char* text, const std::string& number = {}, const std::string& cause = g_firstError)
{
    const std::string message = std::string(text) + kMessagePart + number + kMessagePart + cause;
    put(&kError, 1);
    putU32(std::uint32_t(message.size()));
    put(message.data(), message.size());
    std::fflush(stdout);
    std::_Exit(1);
}

// The number of records, from the data blocks when the header's count
// disagrees with them: a count lost (0) or overwritten (all ones) in a
// damaged header would otherwise read a full table as an empty one. pxlib
// walks the blocks when it opens a table and keeps what each holds.
int countRecords(pxdoc_t* doc)
{
    pxhead_t* head = doc->px_head;
    const int inHeader = head->px_numrecords;
    const auto* blocks = static_cast<const pxpindex_t*>(doc->px_indexdata);
    if (blocks == nullptr || doc->px_indexdatalen <= 0) {
        if (inHeader < 0 || inHeader > head->px_theonumrecords || (inHeader == 0 && head->px_fileblocks > 0))
            fail(QT_TRANSLATE_NOOP("Ardelo", "the table's header is damaged: its count of records (%1) does not fit its "
                                             "data blocks"),
                 std::to_string(inHeader));
        return inHeader;
    }
    const int perBlock = (head->px_maxtablesize * 0x400 - 6) / head->px_recordsize;
    long long inBlocks = 0;
    for (int i = 0; i < doc->px_indexdatalen; ++i) {
        if (blocks[i].level != 1)
            continue;
        if (blocks[i].numrecords < 0 || blocks[i].numrecords > perBlock)
            fail(QT_TRANSLATE_NOOP("Ardelo", "the table's data blocks are damaged"));
        inBlocks += blocks[i].numrecords;
    }
    if (inBlocks > head->px_theonumrecords)
        fail(QT_TRANSLATE_NOOP("Ardelo", "the table's data blocks are damaged"));
    if (inBlocks != inHeader)
        head->px_numrecords = int(inBlocks);  // what PX_get_record reads up to
    return int(inBlocks);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ardelo-paradox TABLE.db\n");
        return 2;
    }
    // A damaged table can send pxlib into an endless loop or a huge
    // allocation: both end this process, not the importer.
    const rlimit cpu{60, 60};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(ARDELO_ADDRESS_SANITIZER)
    // (AddressSanitizer reserves terabytes of address space for itself.)
    const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
    FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr)
        fail(QT_TRANSLATE_NOOP("Ardelo", "cannot open the table"), {}, std::strerror(errno));
    pxdoc_t* doc = PX_new2(onPxError, nullptr, nullptr, nullptr);
    if (doc == nullptr)
        fail(QT_TRANSLATE_NOOP("Ardelo", "the Paradox library cannot start"));
    if (PX_open_fp(doc, file) < 0)
        fail(QT_TRANSLATE_NOOP("Ardelo", "not a Paradox table the library can read"));
    pxhead_t* head = doc->px_head;
    if (head == nullptr || head->px_numfields <= 0 || head->px_recordsize <= 0
        || std::uint32_t(head->px_recordsize) > kMaxChunk)
        fail(QT_TRANSLATE_NOOP("Ardelo", "the table's header is damaged"));
    float codePage = 0;
    if (PX_get_value(doc, "codepage", &codePage) < 0)
        codePage = 0;

    int recordSize = 0;
    pxfield_t* fields = PX_get_fields(doc);
    if (fields == nullptr)
        fail(QT_TRANSLATE_NOOP("Ardelo", "the table's fields cannot be read"));
    for (int i = 0; i < head->px_numfields; ++i) {
        if (fields[i].px_flen <= 0 || fields[i].px_flen > head->px_recordsize)
            fail(QT_TRANSLATE_NOOP("Ardelo", "the table's fields are damaged"));
        recordSize += fields[i].px_flen;
    }
    if (recordSize > head->px_recordsize)
        fail(QT_TRANSLATE_NOOP("Ardelo", "the table's fields do not fit its records"));

    put(&kHeader, 1);
    putU32(std::uint32_t(head->px_fileversion));
    const std::int32_t page = std::int32_t(codePage);
    put(&page, sizeof page);
    putU32(head->px_encryption != 0 ? 1 : 0);
    putU32(std::uint32_t(head->px_numfields));
    const int recordCount = countRecords(doc);
    putU32(std::uint32_t(recordCount));
    for (int i = 0; i < head->px_numfields; ++i) {
        const std::uint8_t type = std::uint8_t(fields[i].px_ftype);
        put(&type, 1);
        putU32(std::uint32_t(fields[i].px_flen));
        const char* name = fields[i].px_fname != nullptr ? fields[i].px_fname : "";
        const std::size_t length = std::strlen(name);
        putU32(std::uint32_t(length));
        put(name, length);
    }

    std::vector<char> record(std::size_t(head->px_recordsize));
    for (int i = 0; i < recordCount; ++i) {
        if (PX_get_record(doc, i, record.data()) == nullptr)
            fail(QT_TRANSLATE_NOOP("Ardelo", "record %1 cannot be read"), std::to_string(i + 1));
        put(&kRecord, 1);
        putU32(std::uint32_t(recordSize));
        put(record.data(), std::size_t(recordSize));
    }
    put(&kEnd, 1);
    std::fflush(stdout);
    // Ends without PX_close, which could try to write the header back.
    std::_Exit(0);
}
