// ardelo-bench-io DATA_FOLDER TOOL N...: contacts in and out of a phone book
// of N generated contacts, each job beside what SQLite alone needs for it,
// in the same run:
//   - export as CSV and as vCard (the companion command, a process of its
//     own) beside the bare SELECT in the same order written to a file;
//   - import that CSV and that vCard, their records shuffled, into a new
//     book beside the yardstick: sqlite3's .import of the same CSV into a
//     bare table without trigger or index, and one CREATE INDEX as wide as
//     the order index;
//   - the peak resident memory of each command (its own process);
//   - the imported books hold exactly the contacts of the generated one.
// Writes Google Benchmark style JSON on standard output: ImportCsv/store/N,
// ImportCsv/bare/N, ... (ms), PeakMemoryIo/<job>/N (MB),
// RoundTripDifferences/<format>/N (contacts).

#include "ContactGenerator.h"
#include "engine/Error.h"
#include "sqlite/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kExportTurns = 3;
constexpr int kImportTurns = 3;

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

struct Measured {
    double ms = 0;
    double peakMb = 0;
};

void die(const QString& what)
{
    std::fprintf(stderr, "ardelo-bench-io: %s\n", qPrintable(what));
    std::exit(1);
}

// Runs `argv` with its output thrown away; its wall time and peak resident
// memory. Linux keeps a process's peak across fork and exec, so this is done
// from a small process of its own (see measureMain), never from this one
// once it holds a million rows.
Measured spawnAndWait(char* const* argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    timespec start {}, end {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) != 0)
        return Measured{-1, -1};
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Measured{-1, -1};
    clock_gettime(CLOCK_MONOTONIC, &end);
    return Measured{double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6,
                    double(usage.ru_maxrss) / 1024.0};
}

// ardelo-bench-io --measure RESULT PROGRAM ARGS...: writes "ms MB" to RESULT.
int measureMain(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const Measured measured = spawnAndWait(argv + 3);
    FILE* result = std::fopen(argv[2], "w");
    if (result == nullptr || measured.ms < 0)
        return 1;
    std::fprintf(result, "%f %f\n", measured.ms, measured.peakMb);
    std::fclose(result);
    return 0;
}

QString g_self;
QString g_scratch;

Measured runTool(const QString& tool, const QStringList& arguments)
{
    QList<QByteArray> storage{QFile::encodeName(g_self), "--measure", QFile::encodeName(g_scratch), QFile::encodeName(tool)};
    for (const QString& argument : arguments)
        storage.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (spawnAndWait(argv.data()).ms < 0)
        die(QStringLiteral("%1 %2 failed").arg(tool, arguments.join(QLatin1Char(' '))));
    QFile result(g_scratch);
    if (!result.open(QIODevice::ReadOnly))
        die(QStringLiteral("no measurement"));
    const QList<QByteArray> figures = result.readAll().trimmed().split(' ');
    return Measured{figures.value(0).toDouble(), figures.value(1).toDouble()};
}

struct Db {
    sqlite3* handle = nullptr;
    Db(const QString& path, int flags)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flags, nullptr) != SQLITE_OK)
            die(QStringLiteral("cannot open %1").arg(path));
    }
    ~Db() { sqlite3_close(handle); }
    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(handle, sql, nullptr, nullptr, &error) != SQLITE_OK)
            die(QString::fromUtf8(error));
    }
};

void removeBook(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// The file the import reads: the export's records in a shuffled order, as
// a phone's or a mail program's export comes, not in our name order (which
// would fill the order index from one end).
void shuffledCopy(const QString& from, const QString& to, bool cards)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read %1").arg(from));
    const QByteArray bytes = in.readAll();
    QByteArray head;
    QList<QByteArray> records;
    if (cards) {
        const QByteArray end = "END:VCARD\r\n";
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype stop = bytes.indexOf(end, at);
            const qsizetype next = stop < 0 ? bytes.size() : stop + end.size();
            records.append(bytes.mid(at, next - at));
            at = next;
        }
    } else {
        const qsizetype headerEnd = bytes.indexOf("\r\n") + 2;
        head = bytes.left(headerEnd);
        for (qsizetype at = headerEnd; at < bytes.size();) {
            const qsizetype stop = bytes.indexOf("\r\n", at);
            const qsizetype next = stop < 0 ? bytes.size() : stop + 2;
            records.append(bytes.mid(at, next - at));
            at = next;
        }
    }
    // A fixed seed: every run imports the same file.
    std::mt19937_64 random(20240601);
    std::shuffle(records.begin(), records.end(), random);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        die(QStringLiteral("cannot write %1").arg(to));
    out.write(head);
    for (const QByteArray& record : records)
        out.write(record);
}

// The yardstick of an import: sqlite3's own .import of the same contacts
// (the CSV file) into a bare table of the six fields, without trigger or
// index, in a new file with the book's journal and sync, then one CREATE
// INDEX on the name and the other fields, as wide as the order index.
Measured bareImport(const QString& sqlite3, const QString& csv, const QString& to)
{
    removeBook(to);
    return runTool(sqlite3, {to, QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL"),
                             QStringLiteral("CREATE TABLE Contatos (ID INTEGER PRIMARY KEY, Nome TEXT, Telefone TEXT, "
                                            "TelefoneComercial TEXT, Celular TEXT, Email TEXT)"),
                             QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
                             QStringLiteral(".import --skip 1 %1 Contatos").arg(csv),
                             QStringLiteral("CREATE INDEX Ordem ON Contatos (Nome, ID, Telefone, TelefoneComercial, Celular, Email)")});
}

// The bare side of an export: the rows in name order, fields joined, to a
// file made durable as the command's is.
double bareSelect(const QString& from, const QString& to)
{
    QElapsedTimer timer;
    timer.start();
    Db source(from, SQLITE_OPEN_READONLY);
    FILE* out = std::fopen(QFile::encodeName(to).constData(), "wb");
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(source.handle,
                       "SELECT ID, Nome, Telefone, TelefoneComercial, Celular, Email FROM Contatos ORDER BY NomeChave, ID",
                       -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < 6; ++i) {
            if (i > 0)
                std::fputc(';', out);
            std::fwrite(sqlite3_column_text(select, i), 1, size_t(sqlite3_column_bytes(select, i)), out);
        }
        std::fputs("\r\n", out);
    }
    sqlite3_finalize(select);
    std::fflush(out);
    ::fsync(fileno(out));
    std::fclose(out);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Contacts (the five text fields) in one book and not the other; a contact
// the generated book holds twice is imported once.
long long differences(const QString& a, const QString& b)
{
    Db db(a, SQLITE_OPEN_READONLY);
    const QByteArray attach = "ATTACH '" + QFile::encodeName(b) + "' AS other";
    db.exec(attach.constData());
    const char* sql =
        "SELECT (SELECT count(*) FROM (SELECT Nome, Telefone, TelefoneComercial, Celular, Email FROM main.Contatos "
        "EXCEPT SELECT Nome, Telefone, TelefoneComercial, Celular, Email FROM other.Contatos)) + "
        "(SELECT count(*) FROM (SELECT Nome, Telefone, TelefoneComercial, Celular, Email FROM other.Contatos "
        "EXCEPT SELECT Nome, Telefone, TelefoneComercial, Celular, Email FROM main.Contatos)) + "
        "(SELECT count(*) FROM (SELECT 1 FROM other.Contatos GROUP BY Nome, Telefone, TelefoneComercial, Celular, Email "
        "HAVING count(*) > 1))";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.handle, sql, -1, &statement, nullptr);
    long long count = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}


QStringList g_entries;

void record(const QString& name, double value, const char* unit)
{
    g_entries << QStringLiteral("    {\"name\": \"%1\", \"run_type\": \"iteration\", \"iterations\": 1, \"real_time\": %2, \"time_unit\": \"%3\"}")
                     .arg(name)
                     .arg(value, 0, 'f', 3)
                     .arg(QLatin1String(unit));
    std::fprintf(stderr, "%s: %.1f %s\n", qPrintable(name), value, unit);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0)
        return measureMain(argc, argv);
    QCoreApplication application(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: ardelo-bench-io DATA_FOLDER TOOL N...\n");
        return 2;
    }
    const QString data = arguments.at(1);
    const QString tool = arguments.at(2);
    g_scratch = QDir(data).filePath(QStringLiteral("io/measured"));
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        die(QStringLiteral("the sqlite3 shell is not installed"));
    try {
        for (const QString& size : arguments.mid(3)) {
            const long long n = size.toLongLong();
            const QDir dir(QDir(data).filePath(QStringLiteral("io/%1").arg(n)));
            QDir().mkpath(dir.path());
            const QString book = dir.filePath(QStringLiteral("banco.db"));
            if (!QFileInfo::exists(book)) {
                const QString partial = book + QStringLiteral(".partial");
                removeBook(partial);
                ardelo::bench::fillPhoneBook(partial, n);
                QFile::rename(partial, book);
            }
            constexpr const char* kFormats[] = {"csv", "vcard"};
            const auto jobOf = [](const char* format) {
                return QLatin1String(format) == QLatin1String("csv") ? QStringLiteral("Csv") : QStringLiteral("VCard");
            };
            const auto importFile = [&](const char* format) {
                return dir.filePath(QStringLiteral("importar.") + QLatin1String(format));
            };
            for (const char* format : kFormats) {
                const QString job = jobOf(format);
                const QString file = dir.filePath(QStringLiteral("contatos.") + QLatin1String(format));
                // Exports take a second or two and end in an fsync, whose
                // wait depends on what else the disk is writing: the median
                // of a few, the command and its bare side in turn.
                std::vector<double> storeMs;
                std::vector<double> bareMs;
                double exportPeakMb = 0;
                for (int turn = 0; turn < kExportTurns; ++turn) {
                    QFile::remove(file);
                    const Measured exported = runTool(tool, {"export", "--format", format, "--from", book, "-o", file});
                    storeMs.push_back(exported.ms);
                    exportPeakMb = std::max(exportPeakMb, exported.peakMb);
                    bareMs.push_back(bareSelect(book, dir.filePath(QStringLiteral("bare.txt"))));
                }
                record(QStringLiteral("Export%1/store/%2").arg(job).arg(n), median(storeMs), "ms");
                record(QStringLiteral("Export%1/bare/%2").arg(job).arg(n), median(bareMs), "ms");
                record(QStringLiteral("PeakMemoryIo/Export%1/%2").arg(job).arg(n), exportPeakMb, "MB");
                shuffledCopy(file, importFile(format), QLatin1String(format) == QLatin1String("vcard"));
                QFile::remove(file);
                QFile::remove(dir.filePath(QStringLiteral("bare.txt")));
            }
            // Imports, the command and its yardstick in turn, the median of
            // a few.
            for (const char* format : kFormats) {
                const QString job = jobOf(format);
                const QString imported = dir.filePath(QStringLiteral("importado.db"));
                const QString bare = dir.filePath(QStringLiteral("bare.db"));
                std::vector<double> storeMs;
                std::vector<double> bareMs;
                double importPeakMb = 0;
                for (int turn = 0; turn < kImportTurns; ++turn) {
                    removeBook(imported);
                    ardelo::schema::createPhoneBook(imported);
                    const Measured import = runTool(tool, {"import", importFile(format), "--into", imported});
                    storeMs.push_back(import.ms);
                    importPeakMb = std::max(importPeakMb, import.peakMb);
                    bareMs.push_back(bareImport(sqlite3, importFile("csv"), bare).ms);
                    removeBook(bare);
                }
                record(QStringLiteral("Import%1/store/%2").arg(job).arg(n), median(storeMs), "ms");
                record(QStringLiteral("Import%1/bare/%2").arg(job).arg(n), median(bareMs), "ms");
                record(QStringLiteral("PeakMemoryIo/Import%1/%2").arg(job).arg(n), importPeakMb, "MB");
                record(QStringLiteral("RoundTripDifferences/%1/%2").arg(job).arg(n), double(differences(book, imported)), "contacts");
                removeBook(imported);
            }
            for (const char* format : kFormats)
                QFile::remove(importFile(format));
        }
    } catch (const ardelo::Error& error) {
        die(error.message());
    }
    std::printf("{\n  \"benchmarks\": [\n%s\n  ]\n}\n", qPrintable(g_entries.join(QStringLiteral(",\n"))));
    return 0;
}
