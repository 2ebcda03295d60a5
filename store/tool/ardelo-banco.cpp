// ardelo-banco: creates an empty Ardelo phone book file.
//
//   ardelo-banco create [path]     (path defaults to banco.db)
//
// An existing file is never touched. Exit code 0 on success, 1 when the file
// cannot be created, 2 on a usage error.
#include "Error.h"
#include "Schema.h"

#include <QString>

#include <cstdio>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: ardelo-banco create [path]\n"
                         "Creates an empty phone book (default: banco.db); an existing file is left alone.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "create") != 0)
        return usage();
    const QString path = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("banco.db");
    try {
        ardelo::schema::createPhoneBook(path);
    } catch (const ardelo::Error& error) {
        std::fprintf(stderr, "ardelo-banco: %s\n", error.what());
        return 1;
    }
    std::printf("Created %s\n", path.toLocal8Bit().constData());
    return 0;
}
