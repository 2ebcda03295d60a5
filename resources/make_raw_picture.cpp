// Writes a PNG picture as its pixels (RawPicture.h), for the program to show
// without decoding it at start:
//   make_raw_picture [--premultiplied] <in.png> <out.pixels>
// A picture with transparency is stored as ARGB32 (as the picture control
// blends it), or with --premultiplied as ARGB32_Premultiplied (as an icon's
// pixmap holds it); an opaque one as RGB32.
#include "RawPicture.h"

#include <QFile>
#include <QImageReader>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool premultiplied = argc == 4 && std::strcmp(argv[1], "--premultiplied") == 0;
    if (argc != (premultiplied ? 4 : 3)) {
        std::fprintf(stderr, "usage: make_raw_picture [--premultiplied] <in.png> <out.pixels>\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[argc - 2]);
    const QString out = QString::fromLocal8Bit(argv[argc - 1]);

    QImageReader reader(in, "png");
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(in), qPrintable(reader.errorString()));
        return 1;
    }
    const QImage::Format format = !image.hasAlphaChannel() ? QImage::Format_RGB32
        : premultiplied                                    ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_ARGB32;
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(RawPicture::encode(image.convertToFormat(format))) < 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(out), qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
