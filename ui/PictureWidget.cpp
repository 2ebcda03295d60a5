/*
 * Loads a picture, composes it over the window colour into one opaque image the size of the
 * control, and paints that. Setters, resizes and palette changes only drop the composed image
 * through invalidate(); the next paint rebuilds it in composed(), so several changes in a row cost
 * one rebuild.
 */
#include "PictureWidget.h"

#include "RawPicture.h"

#include <QColor>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

PictureWidget::PictureWidget(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel of the area is painted from the composed image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureWidget::setPicture(const QString& path)
{
    m_picturePath = path;
    setImage(readPicture(path));
}

QImage PictureWidget::readPicture(const QString& path)
{
    const QString format = QFileInfo(path).suffix().toLower();
    if (format == QLatin1String("pixels"))
        return RawPicture::read(path);
    QImageReader reader(path, format.toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

void PictureWidget::setImage(const QImage& image)
{
    // composed() reads the scan lines as QRgb with plain alpha, so each picture must be held as
    // ARGB32; a null image stays null and leaves only the background.
    m_source = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
    invalidate();
    // The size hint follows the picture's size, so a layout has to ask for it again.
    updateGeometry();
}

void PictureWidget::setStretch(bool stretch)
{
    if (m_stretch == stretch)
        return;
    m_stretch = stretch;
    invalidate();
}

int PictureWidget::blendChannel(int picture, int alpha, int background)
{
    // The added 255 keeps both ends exact although the division is by 256: 200 at alpha 255 gives
    // 51255 / 256 = 200, where 51000 / 256 would give 199.
    return (picture * alpha + background * (255 - alpha) + 255) / 256;
}

QRgb PictureWidget::blendPixel(QRgb picture, QColor background)
{
    const int a = qAlpha(picture);
    return qRgb(blendChannel(qRed(picture), a, background.red()),
                blendChannel(qGreen(picture), a, background.green()),
                blendChannel(qBlue(picture), a, background.blue()));
}

QSize PictureWidget::sizeHint() const
{
    return m_source.isNull() ? QSize(105, 105) : m_source.size();
}

void PictureWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, composed());
}

void PictureWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        invalidate();
    QWidget::changeEvent(event);
}

void PictureWidget::resizeEvent(QResizeEvent* event)
{
    invalidate();
    QWidget::resizeEvent(event);
}

void PictureWidget::invalidate()
{
    m_composed = QImage();
    update();
}

const QImage& PictureWidget::composed() const
{
    // With an empty size there is nothing to compose, and the null image returned draws nothing.
    if (!m_composed.isNull() || size().isEmpty())
        return m_composed;

    const QColor background = palette().color(QPalette::Window);
    QImage area(size(), QImage::Format_RGB32);
    area.fill(background);

    if (!m_source.isNull()) {
        const int sourceWidth = m_source.width();
        const int sourceHeight = m_source.height();
        const int width = m_stretch ? area.width() : qMin(sourceWidth, area.width());
        const int height = m_stretch ? area.height() : qMin(sourceHeight, area.height());
        for (int y = 0; y < height; ++y) {
            // Nearest source pixel: the one whose span holds the target's left/top edge.
            const int sy = m_stretch ? int(qint64(y) * sourceHeight / area.height()) : y;
            const auto* source = reinterpret_cast<const QRgb*>(m_source.constScanLine(sy));
            auto* target = reinterpret_cast<QRgb*>(area.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // Three source pixels over a width of six give 0, 0, 1, 1, 2, 2. As x stays below
                // the area's width, sx stays below sourceWidth; the 64-bit product cannot
                // overflow.
                const int sx = m_stretch ? int(qint64(x) * sourceWidth / area.width()) : x;
                target[x] = blendPixel(source[sx], background);
            }
        }
    }
    m_composed = area;
    return m_composed;
}
