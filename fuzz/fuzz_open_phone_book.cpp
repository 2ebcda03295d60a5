// libFuzzer target: the input is written as banco.db into a scratch folder
// and the table is opened on it and used a little. Any Error is a fine
// answer; a crash, a hang, another exception or a sanitizer report is not.

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "table/Field.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// One scratch folder for the whole run, on tmpfs when there is one: every
// write of the store is synced.
const std::string& scratchFolder()
{
    static const std::string folder = [] {
        std::string pattern = (QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp");
        pattern += "/ardelo-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

void removeLeftovers(const std::string& db)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-lock"})
        ::unlink((db + suffix).c_str());
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += size_t(n);
    }
    ::close(fd);
}

// Each step may fail with an Error; the table must stay usable after it.
template <class Step>
void attempt(Step step)
{
    try {
        step();
    } catch (const ardelo::Error&) {
    }
}

void exercise(ardelo::ContactTable& table)
{
    attempt([&] { table.setViewRows(7); });
    attempt([&] { table.MoveLast(); });
    attempt([&] { table.MoveBy(-3); });
    attempt([&] { table.MoveFirst(); });
    attempt([&] { table.MoveBy(2); });
    attempt([&] { table.MoveTo(table.rowCount() - 1); });
    for (int i = 0; i < table.rowCount(); ++i)
        (void)table.row(i).nome.size();
    for (int i = 0; i < ardelo::ContactTable::kFieldCount; ++i)
        (void)table.field(i).text();
    attempt([&] { table.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("a")); });
    attempt([&] { table.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("%_\\'")); });
    attempt([&] {
        table.StartEdit();
        table.field(2).setText(QStringLiteral("5555"));
        table.WritePending();
    });
    attempt([&] { table.DiscardPending(); });
    attempt([&] {
        table.AppendBlank();
        table.field(1).setText(QStringLiteral("Fuzz 😀 Contato"));
        table.WritePending();
    });
    attempt([&] { table.DiscardPending(); });
    attempt([&] { table.FindNamePrefix(QStringLiteral("Nome"), QStringLiteral("fuzz")); });
    attempt([&] { table.DeleteCurrent(); });
    attempt([&] { table.MoveLast(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string db = scratchFolder() + "/banco.db";
    removeLeftovers(db);
    writeFile(db, data, size);
    {
        ardelo::ContactTable table;
        table.setObjectName(QStringLiteral("Table1"));
        table.setFilePath(QString::fromStdString(db));
        try {
            table.open();
        } catch (const ardelo::Error&) {
            return 0;
        }
        exercise(table);
    }
    return 0;
}
