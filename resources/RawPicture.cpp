/*
 * Turns a 32-bit QImage into a flat run of bytes and back, converting each pixel between the
 * host's byte order and little-endian. Both directions share the magic, the header offsets 4, 8
 * and 12 and the test for a storable format, so a change on one side needs the same change on the
 * other. Reading ends in decode, whether the bytes lie in a resource or come from a file read
 * whole.
 */
#include "RawPicture.h"

#include <QFile>
#include <QResource>
#include <QtEndian>

#include <algorithm>

namespace RawPicture {
namespace {

constexpr char magic[4] = {'A', 'R', 'P', 'X'};
// QImage's own limit is about 2^31 bytes; a picture of ours is far smaller.
constexpr quint32 maxSide = 16384;

// Each of these formats takes four bytes a pixel, which the row sizes in encode and decode rely
// on.
bool storable(QImage::Format format)
{
    return format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied
        || format == QImage::Format_RGB32;
}

} // namespace

QByteArray encode(const QImage& image)
{
    if (image.isNull() || !storable(image.format()))
        return {};
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    QByteArray bytes(headerSize + rowBytes * image.height(), Qt::Uninitialized);
    char* out = bytes.data();
    std::copy(std::begin(magic), std::end(magic), out);
    qToLittleEndian<quint32>(quint32(image.width()), out + 4);
    qToLittleEndian<quint32>(quint32(image.height()), out + 8);
    qToLittleEndian<quint32>(quint32(image.format()), out + 12);
    out += headerSize;
    for (int y = 0; y < image.height(); ++y, out += rowBytes)
        qToLittleEndian<quint32>(image.constScanLine(y), image.width(), out);
    return bytes;
}

QImage decode(QByteArrayView bytes)
{
    // The size is tested first, so that neither the comparison of the magic nor the header reads
    // below run past the end.
    if (bytes.size() < headerSize || !std::equal(std::begin(magic), std::end(magic), bytes.data()))
        return {};
    const char* header = bytes.data();
    const quint32 width = qFromLittleEndian<quint32>(header + 4);
    const quint32 height = qFromLittleEndian<quint32>(header + 8);
    const auto format = QImage::Format(qFromLittleEndian<quint32>(header + 12));
    if (width == 0 || height == 0 || width > maxSide || height > maxSide || !storable(format))
        return {};
    const qsizetype rowBytes = qsizetype(width) * 4;
    // A 2 x 3 picture must leave 8 * 3 = 24 bytes after the header. With both sides at most
    // maxSide the product stays within 2^30, so it cannot overflow.
    if (bytes.size() - headerSize != rowBytes * qsizetype(height))
        return {};

    // Copied into an image of its own: the resource's bytes carry no
    // alignment a QImage could rely on.
    QImage image(int(width), int(height), format);
    if (image.isNull())
        return {};
    const char* in = header + headerSize;
    for (int y = 0; y < image.height(); ++y, in += rowBytes)
        qFromLittleEndian<quint32>(in, image.width(), image.scanLine(y));
    return image;
}

QImage read(const QString& path)
{
    // A compressed resource falls through to QFile, which opens the same path and unpacks it.
    if (path.startsWith(QLatin1Char(':'))) {
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
            return decode(QByteArrayView(resource.data(), resource.size()));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

} // namespace RawPicture
