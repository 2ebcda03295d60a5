// ardelo-bench-generate FOLDER N...: makes FOLDER/N/banco.db with N generated
// contacts for each N, keeping files that are already there (a cache).
#include "ContactGenerator.h"
#include "Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <exception>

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
            if (QFile::exists(path))
                continue;
            QDir().mkpath(dir);
            // Filled under another name and renamed when complete, so that an
            // interrupted run never leaves a short file in the cache.
            const QString partial = path + QStringLiteral(".partial");
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(partial + QLatin1String(suffix));
            QElapsedTimer timer;
            timer.start();
            ardelo::bench::fillPhoneBook(partial, count);
            if (!QFile::rename(partial, path)) {
                std::fprintf(stderr, "cannot rename %s\n", qPrintable(partial));
                return 1;
            }
            std::printf("%s: %lld contacts in %.1f s\n", qPrintable(path), count, timer.elapsed() / 1000.0);
        }
    } catch (const ardelo::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
