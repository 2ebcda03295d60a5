// ardelo-bench-generate FOLDER N...: makes FOLDER/N/banco.db with N generated
// contacts for each N, and its twin FOLDER/N/twin/banco.db (a page-for-page
// copy that the bare side of the write benchmarks changes), keeping files
// that are already there (a cache). For N of at least a thousand also
// FOLDER/N/run/banco.db: N contacts of which kEqualRun share one name, for
// the walk through a run of equal names of the same length at every size.
// For N of at least a hundred thousand also FOLDER/N/import/banco.db: the
// same N contacts added through the six columns only, their keys left to
// repair.
#include "ContactGenerator.h"
#include "engine/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <functional>

namespace {

// Makes `path` under another name and renames it when complete, so that an
// interrupted run never leaves a short file in the cache.
bool makeComplete(const QString& path, const std::function<void(const QString&)>& make)
{
    const QString partial = path + QStringLiteral(".partial");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(partial + QLatin1String(suffix));
    make(partial);
    if (!QFile::rename(partial, path)) {
        std::fprintf(stderr, "cannot rename %s\n", qPrintable(partial));
        return false;
    }
    return true;
}

constexpr long long kEqualRun = 300;
constexpr long long kImportFrom = 100000;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER N...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    try {
        for (int i = 2; i < argc; ++i) {
            bool ok = false;
            const long long count = QByteArray(argv[i]).toLongLong(&ok);
            if (!ok || count < 0) {
                std::fprintf(stderr, "not a contact count: %s\n", argv[i]);
                return 2;
            }
            const QString dir = QDir(folder).filePath(QString::number(count));
            const QString path = QDir(dir).filePath(QStringLiteral("banco.db"));
            const QString twin = QDir(dir).filePath(QStringLiteral("twin/banco.db"));
            QElapsedTimer timer;
            timer.start();
            bool made = !QFile::exists(path) || !QFile::exists(twin);
            if (!QFile::exists(path)) {
                QDir().mkpath(dir);
                if (!makeComplete(path, [&](const QString& partial) { ardelo::bench::fillPhoneBook(partial, count); }))
                    return 1;
            }
            if (!QFile::exists(twin)) {
                QDir().mkpath(QFileInfo(twin).path());
                if (!makeComplete(twin, [&](const QString& partial) { ardelo::bench::copyPhoneBook(path, partial); }))
                    return 1;
            }
            const QString run = QDir(dir).filePath(QStringLiteral("run/banco.db"));
            if (count >= 1000 && !QFile::exists(run)) {
                made = true;
                QDir().mkpath(QFileInfo(run).path());
                if (!makeComplete(run, [&](const QString& partial) { ardelo::bench::fillPhoneBook(partial, count, kEqualRun); }))
                    return 1;
            }
            // The same contacts added by another program through the six
            // columns, for the repair of their keys.
            const QString imported = QDir(dir).filePath(QStringLiteral("import/banco.db"));
            if (count >= kImportFrom && !QFile::exists(imported)) {
                made = true;
                QDir().mkpath(QFileInfo(imported).path());
                if (!makeComplete(imported, [&](const QString& partial) {
                        ardelo::bench::fillPhoneBook(partial, count, 0, 20240601, true);
                    }))
                    return 1;
            }
            if (made)
                std::printf("%s: %lld contacts in %.1f s\n", qPrintable(dir), count, timer.elapsed() / 1000.0);
        }
    } catch (const ardelo::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
