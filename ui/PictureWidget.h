#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QColor;

// A picture control. The picture is drawn at its own size in the top-left
// corner (or, with `stretch`, scaled to the control by the nearest source
// pixel) over the control's window colour, which also fills the rest of the
// area. Transparent pixels are blended by blendChannel(), computed here
// rather than left to QPainter so that every pixel is exact.
class PictureWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
    Q_PROPERTY(bool stretch READ stretch WRITE setStretch)

public:
    explicit PictureWidget(QWidget* parent = nullptr);

    // Resource or file path of the picture; an unreadable path leaves the
    // control empty (window colour only).
    QString picture() const { return m_picturePath; }
    void setPicture(const QString& path);

    // The picture at `path` in the format its name ends with: left to find
    // the format, Qt would first load every image plugin to ask each one
    // whether it reads the file. ".pixels" is a picture stored as its pixels
    // (RawPicture.h), shown with no decoder. A null image when it cannot be
    // read.
    static QImage readPicture(const QString& path);

    // The picture itself, e.g. one made in code.
    void setImage(const QImage& image);
    QImage image() const { return m_source; }

    bool stretch() const { return m_stretch; }
    void setStretch(bool stretch);

    // One colour channel of a picture pixel with alpha `alpha` drawn over
    // `background`: (picture * a + background * (255 - a) + 255) / 256,
    // rounded down; alpha 0 keeps the background, 255 takes the picture.
    static int blendChannel(int picture, int alpha, int background);
    // A whole pixel (non-premultiplied ARGB) over an opaque background.
    static QRgb blendPixel(QRgb picture, QColor background);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The opaque image of the whole control area, rebuilt when the picture,
    // the size, the stretch mode or the palette changes.
    const QImage& composed() const;
    void invalidate();

    QString m_picturePath;
    QImage m_source;  // Format_ARGB32, not premultiplied
    bool m_stretch = false;
    mutable QImage m_composed;
};
