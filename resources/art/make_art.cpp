// Draws the three pictures of the program into a folder:
//   agenda64.png  64 x 64 RGBA, a green address book with an "@" on its cover
//   lupa25.png    25 x 25 RGBA, a blue magnifying glass
//   ardelo.ico    the address book at 16, 32, 48 and 64 pixels, 32 bits per pixel
//
// Usage (see CMakeLists.txt beside this file):
//   QT_QPA_PLATFORM=offscreen make_art <folder>
//   QT_QPA_PLATFORM=offscreen make_art --hicolor <folder> <name>
// The second form writes the desktop's menu icons, the address book at each
// size of the icon theme, as <folder>/<N>x<N>/apps/<name>.png.
// Everything is drawn as vector shapes on a 64-unit grid, so each icon size
// is a fresh rendering rather than a scaled bitmap.
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <cstring>

namespace {

// The address book on a 64 x 64 design grid, scaled to `size` pixels. At
// 16 pixels the fine details would only blur, so the rings and tabs are
// left out and the "@" fills the cover.
QImage drawAddressBook(int size)
{
    const bool small = size <= 16;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 64.0, size / 64.0);

    // Soft shadow under the book.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawRoundedRect(QRectF(9, 6.5, 50, 56), 5, 5);

    // Pages, seen at the right and bottom edges.
    p.setBrush(QColor(250, 248, 238));
    p.setPen(QPen(QColor(170, 165, 150), 0.8));
    p.drawRoundedRect(QRectF(12, 5, 45, 54), 3, 3);
    p.setPen(QPen(QColor(200, 196, 182), 0.6));
    for (double x = 54; x > 50; x -= 1.3)
        p.drawLine(QPointF(x, 8), QPointF(x, 56));

    // Cover.
    QLinearGradient cover(QPointF(8, 2), QPointF(52, 60));
    cover.setColorAt(0.0, QColor(92, 196, 92));
    cover.setColorAt(0.55, QColor(38, 150, 52));
    cover.setColorAt(1.0, QColor(20, 108, 36));
    p.setBrush(cover);
    p.setPen(QPen(QColor(14, 82, 28), 1.2));
    const QRectF coverRect(7, 2.5, 45, 55);
    p.drawRoundedRect(coverRect, 4, 4);

    // Spine band on the left.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 92, 32, 150));
    p.drawRoundedRect(QRectF(7.6, 3.1, 8.5, 53.8), 3.5, 3.5);

    // Index tabs on the right edge.
    const QColor tabs[] = {QColor(240, 200, 60), QColor(230, 110, 90), QColor(90, 160, 230)};
    for (int i = 0; i < (small ? 0 : 3); ++i) {
        p.setBrush(tabs[i]);
        p.setPen(QPen(tabs[i].darker(150), 0.7));
        p.drawRoundedRect(QRectF(50.5, 10 + i * 12, 7, 8), 2, 2);
    }

    // Ring binding.
    for (int i = 0; i < (small ? 0 : 5); ++i) {
        const double y = 9 + i * 10.5;
        p.setPen(QPen(QColor(60, 60, 60), 1.1));
        p.setBrush(QColor(235, 235, 235));
        p.drawEllipse(QPointF(11.5, y), 2.2, 2.2);
        p.setPen(QPen(QColor(120, 120, 125), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    }

    // Light label plate with the "@".
    // (At 16 pixels a white "@" straight on the cover reads better.)
    const QRectF plate = small ? QRectF(14, 6, 38, 48) : QRectF(20, 14, 27, 30);
    if (!small) {
        p.setPen(QPen(QColor(16, 92, 32), 1.0));
        p.setBrush(QColor(245, 252, 240));
        p.drawRoundedRect(plate, 4, 4);
    }

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(small ? 46 : 26);
    QPainterPath at;
    at.addText(0, 0, font, QStringLiteral("@"));
    const QRectF bounds = at.boundingRect();
    at.translate(plate.center() - bounds.center());
    p.setPen(Qt::NoPen);
    p.setBrush(small ? QColor(255, 255, 255) : QColor(20, 110, 40));
    p.drawPath(at);

    // Gloss along the top of the cover.
    QLinearGradient gloss(QPointF(0, 2.5), QPointF(0, 22));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawRoundedRect(QRectF(17, 3.5, 33, 18), 3, 3);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The magnifying glass on a 25 x 25 grid.
QImage drawMagnifier()
{
    QImage image(25, 25, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF centre(9.5, 9.5);
    // Handle.
    p.setPen(QPen(QColor(20, 50, 130), 4.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15.5, 15.5), QPointF(22, 22));
    p.setPen(QPen(QColor(70, 120, 220), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16.2, 15.4), QPointF(21.6, 20.8));

    // Glass: translucent light blue with a highlight.
    QRadialGradient glass(QPointF(7.5, 7.5), 8);
    glass.setColorAt(0.0, QColor(230, 245, 255, 220));
    glass.setColorAt(1.0, QColor(120, 180, 240, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(centre, 6.6, 6.6);

    // Rim.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 80, 190), 2.4));
    p.drawEllipse(centre, 7.2, 7.2);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(5.5, 5.5, 8, 8), 100 * 16, 70 * 16);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void appendLe16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// One icon image as a 32-bit DIB: header, bottom-up BGRA rows, AND mask.
QByteArray dibEntry(const QImage& image)
{
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
    appendLe32(out, 40);        // header size
    appendLe32(out, size);      // width
    appendLe32(out, size * 2);  // height of colour and mask together
    appendLe16(out, 1);         // planes
    appendLe16(out, 32);        // bits per pixel
    appendLe32(out, 0);         // no compression
    appendLe32(out, size * size * 4 + maskStride * size);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
            out.append(char(qAlpha(row[x])));
        }
    }
    // AND mask: set where the pixel is fully transparent.
    for (int y = size - 1; y >= 0; --y) {
        QByteArray maskRow(maskStride, '\0');
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x)
            if (qAlpha(row[x]) == 0)
                maskRow[x / 8] = char(maskRow[x / 8] | (0x80 >> (x % 8)));
        out.append(maskRow);
    }
    return out;
}

QByteArray iconFile(const QList<QImage>& images)
{
    QByteArray out;
    appendLe16(out, 0);  // reserved
    appendLe16(out, 1);  // icon
    appendLe16(out, quint16(images.size()));
    QList<QByteArray> entries;
    for (const QImage& image : images)
        entries.append(dibEntry(image));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(size >= 256 ? 0 : size));
        out.append('\0');  // no palette
        out.append('\0');
        appendLe16(out, 1);   // planes
        appendLe16(out, 32);  // bits per pixel
        appendLe32(out, quint32(entries[i].size()));
        appendLe32(out, offset);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray& entry : entries)
        out.append(entry);
    return out;
}

bool writePng(const QImage& image, const QString& path)
{
    QImageWriter writer(path, "png");
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

// The sizes desktops look up in the hicolor theme.
bool writeThemeIcons(const QDir& theme, const QString& name)
{
    bool ok = true;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!theme.mkpath(folder)) {
            std::fprintf(stderr, "%s: cannot create the folder\n", qPrintable(theme.filePath(folder)));
            ok = false;
            continue;
        }
        ok = writePng(drawAddressBook(size), theme.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--hicolor") == 0)
        return writeThemeIcons(QDir(QString::fromLocal8Bit(argv[2])), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_art <folder>\n       make_art --hicolor <folder> <name>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));

    bool ok = writePng(drawAddressBook(64), folder.filePath(QStringLiteral("agenda64.png")));
    ok = writePng(drawMagnifier(), folder.filePath(QStringLiteral("lupa25.png"))) && ok;

    QFile icon(folder.filePath(QStringLiteral("ardelo.ico")));
    const QList<QImage> sizes{drawAddressBook(16), drawAddressBook(32), drawAddressBook(48), drawAddressBook(64)};
    if (!icon.open(QIODevice::WriteOnly) || icon.write(iconFile(sizes)) < 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(icon.fileName()), qPrintable(icon.errorString()));
        ok = false;
    }
    return ok ? 0 : 1;
}
