// The picture control: the exact alpha blend, placement at the picture's own
// size or stretched by the nearest pixel, and the built-in pictures, stored
// as their pixels.
#include "PictureWidget.h"
#include "RawPicture.h"

#include <QFile>
#include <QImageReader>
#include <QPalette>
#include <QResource>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One colour channel of one pixel, each value from 0 to 255. The added 255 in the formula makes
// both ends exact: at alpha 0 the sum is 255 * (b + 1), which divided by 256 rounds down to b
// again, and the largest sum, 255 * 255 + 255 = 65280, gives 255.
struct BlendCase {
    int picture;
    int alpha;
    int background;
    int expected;
};

class BlendChannel : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendChannel, FollowsTheRoundedDownFormula)
{
    const BlendCase c = GetParam();
    EXPECT_EQ(PictureWidget::blendChannel(c.picture, c.alpha, c.background), c.expected);
}

// Expected values worked out by hand from (p*a + b*(255-a) + 255) / 256.
INSTANTIATE_TEST_SUITE_P(Cases, BlendChannel, ::testing::Values(
    BlendCase{200, 0, 100, 100},     // transparent keeps the background
    BlendCase{0, 0, 255, 255},
    BlendCase{200, 255, 100, 200},   // opaque takes the picture
    BlendCase{0, 255, 255, 0},
    BlendCase{255, 255, 0, 255},
    BlendCase{200, 128, 100, 150},   // 38555 / 256 = 150.6
    BlendCase{255, 128, 0, 128},     // 32895 / 256 = 128.5
    BlendCase{0, 1, 212, 211},       // 54103 / 256 = 211.3
    BlendCase{255, 1, 212, 212},     // 54358 / 256 = 212.3
    BlendCase{0, 127, 255, 128}),    // 32895 / 256 = 128.5
    [](const ::testing::TestParamInfo<BlendCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs each to
        // be unique, so two cases with the same three inputs would clash even if their expected
        // values differed.
        const BlendCase& c = info.param;
        return "p" + std::to_string(c.picture) + "_a" + std::to_string(c.alpha) + "_b" + std::to_string(c.background);
    });

// A parent with a known window colour, as the control shows it.
struct Scene {
    // Must stay declared before the control, since members are built in this order and the control
    // takes this widget as its parent. The parent also deletes the control, so nothing here does.
    QWidget parent;
    PictureWidget* image;
    explicit Scene(QColor window)
        : image(new PictureWidget(&parent))
    {
        QPalette palette = parent.palette();
        // Set on the parent alone; the control gets the colour by inheriting its parent's palette,
        // which is the path a later palette change takes too.
        palette.setColor(QPalette::Window, window);
        parent.setPalette(palette);
    }
    // Renders the control without opening a window. RGB32 makes each pixel opaque, so it compares
    // directly with qRgb(). Coordinates are relative to the control, and they match its geometry
    // only at a device pixel ratio of 1, because grab() scales by that ratio.
    QImage shown() const { return image->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST(PictureWidget, DrawsAtItsOwnSizeInTheTopLeftOverTheWindowColour)
{
    Scene scene(QColor(212, 208, 200));
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 255));
    // Red hidden behind alpha 0 must not leak through: for the red channel, (255 * 0 + 212 * 255 +
    // 255) / 256 = 212, the plain background.
    picture.setPixel(1, 0, qRgba(255, 0, 0, 0));
    picture.setPixel(0, 1, qRgba(0, 255, 0, 128));
    picture.setPixel(1, 1, qRgba(10, 20, 30, 1));
    scene.image->setImage(picture);
    // Larger than the 2 x 2 picture on both axes, so that two columns and one row are left over to
    // show the background.
    scene.image->setGeometry(0, 0, 4, 3);

    const QImage shown = scene.shown();
    ASSERT_EQ(shown.size(), QSize(4, 3));
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(1, 0), qRgb(212, 208, 200));
    // 212*127+255 = 27179 -> 106; 255*128 + 208*127 + 255 = 59311 -> 231; 200*127+255 = 25655 -> 100
    EXPECT_EQ(shown.pixel(0, 1), qRgb(106, 231, 100));
    // 10 + 212*254 + 255 = 54113 -> 211; 20 + 208*254 + 255 = 53107 -> 207; 30 + 200*254 + 255 = 51085 -> 199
    EXPECT_EQ(shown.pixel(1, 1), qRgb(211, 207, 199));
    // Not stretched: everything right of and below the picture is window colour.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            if (x >= 2 || y >= 2) {
                EXPECT_EQ(shown.pixel(x, y), qRgb(212, 208, 200)) << x << "," << y;
            }
}

TEST(PictureWidget, StretchTakesTheNearestSourcePixel)
{
    Scene scene(Qt::white);
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgb(10, 0, 0));
    picture.setPixel(1, 0, qRgb(20, 0, 0));
    picture.setPixel(2, 0, qRgb(30, 0, 0));
    scene.image->setImage(picture);
    scene.image->setStretch(true);
    scene.image->setGeometry(0, 0, 5, 2);

    const QImage shown = scene.shown();
    // Column x takes source column x * 3 / 5 rounded down: 0, 0, 1, 1, 2. Sampling from pixel
    // centres would give 0, 0, 1, 2, 2 instead, so column 3 tells the two rules apart. The single
    // source row fills both rows.
    const int expectedRed[] = {10, 10, 20, 20, 30};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(shown.pixel(x, y), qRgb(expectedRed[x], 0, 0)) << x << "," << y;
}

TEST(PictureWidget, BlendsAgainWhenThePaletteChanges)
{
    Scene scene(Qt::black);
    QImage picture(1, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 255, 255, 128));
    scene.image->setImage(picture);
    scene.image->setGeometry(0, 0, 2, 1);
    EXPECT_EQ(scene.shown().pixel(0, 0), qRgb(128, 128, 128));  // 32895 / 256

    QPalette palette = scene.parent.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 255));
    // The picture is not set again, so a blend kept from the first drawing has to be redone for
    // the new colour. Blue then becomes (255 * 128 + 255 * 127 + 255) / 256 = 255, while red and
    // green stay at 128.
    scene.parent.setPalette(palette);
    EXPECT_EQ(scene.shown().pixel(0, 0), qRgb(128, 128, 255));
    // Lies to the right of the one-pixel picture, so the bare background has to follow the new
    // palette as well.
    EXPECT_EQ(scene.shown().pixel(1, 0), qRgb(0, 0, 255));
}

TEST(PictureWidget, MissingPictureShowsOnlyTheWindowColour)
{
    Scene scene(QColor(1, 2, 3));
    scene.image->setPicture(QStringLiteral(":/no-such-picture.png"));
    scene.image->setGeometry(0, 0, 3, 3);
    // A failed load leaves the control with a null image, and drawing it must still fill the whole
    // area.
    EXPECT_TRUE(scene.image->image().isNull());
    EXPECT_EQ(scene.shown().pixel(2, 2), qRgb(1, 2, 3));
}

// The address book in the 65 x 65 area of the main window.
TEST(PictureWidget, AddressBookLeavesTheLastColumnAndRowToTheWindow)
{
    const QColor window(212, 208, 200);
    Scene scene(window);
    scene.image->setPicture(QStringLiteral(":/agenda64.pixels"));
    // One pixel larger than the 64 x 64 picture each way, so column 64 and row 64 stay uncovered.
    // The offset of 8 does not affect the pixels read below, which count from the control's own
    // corner.
    scene.image->setGeometry(8, 8, 65, 65);
    const QImage source = scene.image->image();
    ASSERT_EQ(source.size(), QSize(64, 64));

    const QImage shown = scene.shown();
    for (int i = 0; i < 65; ++i) {
        EXPECT_EQ(shown.pixel(64, i), window.rgb()) << i;
        EXPECT_EQ(shown.pixel(i, 64), window.rgb()) << i;
    }
    // The expected colours come from blendPixel itself, so this checks that each source pixel
    // lands at its own position; the arithmetic is covered by the BlendChannel cases. The points
    // include both ends of the diagonal.
    for (const QPoint at : {QPoint(0, 0), QPoint(32, 32), QPoint(63, 63), QPoint(10, 40)})
        EXPECT_EQ(shown.pixel(at), PictureWidget::blendPixel(source.pixel(at), window)) << at.x() << "," << at.y();
}

TEST(Pictures, AreBuiltIntoTheProgram)
{
    const QImage book = PictureWidget::readPicture(QStringLiteral(":/agenda64.pixels"));
    ASSERT_EQ(book.size(), QSize(64, 64));
    EXPECT_TRUE(book.hasAlphaChannel());
    EXPECT_EQ(qAlpha(book.pixel(0, 63)), 0);     // transparent background
    EXPECT_EQ(qAlpha(book.pixel(32, 32)), 255);  // solid cover
    const QRgb cover = book.pixel(30, 50);
    EXPECT_GT(qGreen(cover), qRed(cover));       // green book
    EXPECT_GT(qGreen(cover), qBlue(cover));

    const QImage glass = PictureWidget::readPicture(QStringLiteral(":/lupa25.pixels"));
    ASSERT_EQ(glass.size(), QSize(25, 25));
    EXPECT_TRUE(glass.hasAlphaChannel());
    EXPECT_EQ(qAlpha(glass.pixel(24, 0)), 0);

    QImageReader icon(QStringLiteral(":/ardelo.ico"));
    ASSERT_EQ(icon.imageCount(), 4);
    QList<int> sizes;
    for (int i = 0; i < 4; ++i) {
        // The images differ in size, so each is selected by index before it is read. A failed jump
        // ends the test, as the sizes collected after it would mean nothing.
        ASSERT_TRUE(icon.jumpToImage(i));
        const QImage image = icon.read();
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(image.width(), image.height());
        sizes.append(image.width());
    }
    // Compares the order as well as the values: the icon file has to hold its images from smallest
    // to largest.
    EXPECT_EQ(sizes, (QList<int>{16, 32, 48, 64}));

    // The window's icon: its two small sizes.
    for (const int size : {16, 32}) {
        const QImage image = PictureWidget::readPicture(QStringLiteral(":/ardelo%1.pixels").arg(size));
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

// Each stored picture holds exactly the pixels its PNG decodes to, in the
// format it is stored in, and lies uncompressed in the program.
TEST(RawPicture, EachIsPixelForPixelThePngItCameFrom)
{
    // Both macros come from the build and must expand to string literals. The PNG files are read
    // from disk when the test runs, while the stored pictures come from the program's resources.
    const QString sources = QStringLiteral(ARDELO_PICTURE_SOURCES);
    const QString icons = QStringLiteral(ARDELO_WINDOW_ICON_PNGS);
    const struct {
        QString raw;
        QString png;
        // The PNG is converted to this format before comparing. Premultiplying rounds the colours,
        // so the two sides can match exactly only when both are in the stored form.
        QImage::Format format;
    } pictures[] = {
        {QStringLiteral(":/agenda64.pixels"), sources + QStringLiteral("/agenda64.png"), QImage::Format_ARGB32},
        {QStringLiteral(":/lupa25.pixels"), sources + QStringLiteral("/lupa25.png"), QImage::Format_ARGB32},
        {QStringLiteral(":/ardelo16.pixels"), icons + QStringLiteral("/16x16/apps/ardelo.png"),
         QImage::Format_ARGB32_Premultiplied},
        {QStringLiteral(":/ardelo32.pixels"), icons + QStringLiteral("/32x32/apps/ardelo.png"),
         QImage::Format_ARGB32_Premultiplied},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.raw.toStdString());
        EXPECT_EQ(QResource(picture.raw).compressionAlgorithm(), QResource::NoCompression);
        const QImage raw = PictureWidget::readPicture(picture.raw);
        QImageReader reader(picture.png, "png");
        // A failed read gives a null image, which stays null through the conversion, so the check
        // below still catches it and prints the reader's error.
        const QImage png = reader.read().convertToFormat(picture.format);
        ASSERT_FALSE(png.isNull()) << reader.errorString().toStdString();
        // Format and size are settled before any row is touched: the loops read rows as 32-bit
        // pixels and index the stored picture by the PNG's width and height.
        ASSERT_EQ(raw.format(), picture.format);
        ASSERT_EQ(raw.size(), png.size());
        for (int y = 0; y < png.height(); ++y) {
            const auto* want = reinterpret_cast<const QRgb*>(png.constScanLine(y));
            const auto* got = reinterpret_cast<const QRgb*>(raw.constScanLine(y));
            for (int x = 0; x < png.width(); ++x)
                ASSERT_EQ(got[x], want[x]) << "at " << x << "," << y;
        }
    }
}

// A small picture whose every pixel differs, with transparency.
QImage testPicture(QImage::Format format)
{
    // Painted as ARGB32 and converted afterwards, so every format starts from the same colours.
    // Alpha runs from 0 at the top left to 60 * (2 + 1) = 180 at the bottom right, and the unequal
    // sides would reveal a swapped width and height.
    QImage image(3, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgba(10 + x, 20 + y, 200 - x * y, 60 * (x + y)));
    return image.convertToFormat(format);
}

// For formats of four bytes a pixel only, as the row length of width * 4 assumes. It compares the
// stored bytes, so in RGB32 the unused fourth byte has to match too. The size check comes first
// because b is read by a's dimensions.
bool samePixels(const QImage& a, const QImage& b)
{
    if (a.format() != b.format() || a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

TEST(RawPicture, KeepsEveryPixelOfEachFormatInMemoryAndInAFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        SCOPED_TRACE(int(format));
        const QImage image = testPicture(format);
        const QByteArray bytes = RawPicture::encode(image);
        // The pixels follow the header without padding: 3 * 2 pixels of 4 bytes add 24 bytes.
        ASSERT_EQ(bytes.size(), RawPicture::headerSize + 3 * 2 * 4);
        EXPECT_TRUE(samePixels(RawPicture::decode(bytes), image));

        QFile file(folder.filePath(QStringLiteral("picture.pixels")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is buffered, so the read below sees the whole file. Each format
        // reuses the same name, and opening with WriteOnly empties the earlier contents.
        file.close();
        EXPECT_TRUE(samePixels(PictureWidget::readPicture(file.fileName()), image));
    }
    EXPECT_TRUE(PictureWidget::readPicture(folder.filePath(QStringLiteral("missing.pixels"))).isNull());
    // A format with one byte a pixel cannot be stored, and encode reports that with an empty
    // array.
    EXPECT_TRUE(RawPicture::encode(QImage(2, 2, QImage::Format_Indexed8)).isEmpty());
}

// Bytes that are not a whole, sound picture give a null image. Each case is
// decoded from a buffer of exactly its size, so a read past its end is one
// past the allocation (and caught by the sanitizers' build).
TEST(RawPicture, MalformedOrShortBytesGiveANullImage)
{
    const QByteArray valid = RawPicture::encode(testPicture(QImage::Format_ARGB32));
    // Shows that the untouched bytes decode, so a null image below is due to the change made in
    // that case.
    ASSERT_FALSE(RawPicture::decode(valid).isNull());
    // The header's fields: width at 4, height at 8, format at 12.
    const auto withFields = [&valid](std::initializer_list<std::pair<int, quint32>> fields) {
        // Works on a copy, so the cases do not affect one another. Values are written
        // little-endian, as the header stores them, over the four bytes from each offset.
        QByteArray bytes = valid;
        for (const auto& [offset, value] : fields)
            qToLittleEndian<quint32>(value, bytes.data() + offset);
        return bytes;
    };
    const auto withField = [&withFields](int offset, quint32 value) { return withFields({{offset, value}}); };
    // The valid picture is 3 x 2, with 24 bytes of pixels. A width of 4 would need 4 * 2 * 4 = 32
    // bytes and a height of 3 would need 36. Sides of 16384 call for 1 GiB, while 0x10000 *
    // 0x10000 is 2^32, which wraps to 0 in 32 bits and could pass for an empty picture. 0xFFFFFFFF
    // turns into -1 if taken as a signed int.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"part of the header", valid.left(RawPicture::headerSize - 1)},
        {"the header alone", valid.left(RawPicture::headerSize)},
        {"one byte short", valid.chopped(1)},
        {"one pixel short", valid.chopped(4)},
        {"one byte over", valid + 'x'},
        {"another magic", QByteArray("ARPY") + valid.mid(4)},
        {"no width", withField(4, 0)},
        {"no height", withField(8, 0)},
        {"wider than its pixels", withField(4, 4)},
        {"taller than its pixels", withField(8, 3)},
        {"sides far beyond its pixels", withFields({{4, 16384}, {8, 16384}})},
        {"sides whose product overflows 32 bits", withFields({{4, 0x10000}, {8, 0x10000}})},
        {"the largest sides", withFields({{4, 0xFFFFFFFFu}, {8, 0xFFFFFFFFu}})},
        {"an indexed format", withField(12, quint32(QImage::Format_Indexed8))},
        {"a format that is none", withField(12, 999)},
    };
    for (const auto& c : cases) {
        // QByteArray keeps a zero byte after its data, so reading one byte too far in it would go
        // unnoticed; the vector has no such spare byte. For the empty case the pointer may be
        // null, with a size of 0.
        const std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        EXPECT_TRUE(RawPicture::decode(QByteArrayView(exact.data(), qsizetype(exact.size()))).isNull()) << c.name;
    }
}

} // namespace
