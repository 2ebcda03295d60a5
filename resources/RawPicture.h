#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

// A picture stored as its pixels, so that it is shown without a decoder: a
// 16-byte header (the bytes "ARPX", then width, height and QImage::Format as
// 32-bit little-endian numbers) followed by the rows top to bottom, each
// pixel a 32-bit little-endian value of that format, with no padding.
// Formats: ARGB32, ARGB32_Premultiplied and RGB32. Written at build time
// from the PNG pictures (make_raw_picture); ".pixels" files.
namespace RawPicture {

inline constexpr qsizetype headerSize = 16;

// The picture's bytes; empty for a null image or another format.
QByteArray encode(const QImage& image);

// The picture, copied out of `bytes`; a null image unless the header is
// sound and the bytes hold exactly the pixels it announces.
QImage decode(QByteArrayView bytes);

// The picture in a resource (":/...", read where it lies when stored
// uncompressed) or a file; a null image when it cannot be read.
QImage read(const QString& path);

} // namespace RawPicture
