#pragma once
// The pictures that ship with the application. Records and screens name a picture by its asset
// path ("assets/images/kite.png"); each is one of our own vector drawings, compiled into the
// resources as ":/assets/images/<name>.svg" and drawn at whatever size it is shown, so it stays
// crisp at every scale. A path that names no picture, or a picture that cannot be loaded, paints
// nothing (the device picture shows the logo in its place) and is logged once.

#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace morvel {

// How a picture takes its box; the aspect ratio is always kept.
enum class PictureFit {
    contain,    // as large as fits inside the box
    scaleDown,  // at its own size, shrunk to fit inside the box only when it is larger
    fitHeight,  // as high as the box
};

namespace pictures {

// The resource that draws the picture of an asset path; "" when the path names no file of the
// picture folder ("assets/images/<name>.png" or ".svg", the name made of letters, digits and "_").
QString resourceOf(const QString& assetPath);
// The picture's own size, as the screens lay it out; invalid when it cannot be loaded.
QSize naturalSize(const QString& assetPath);
// The rectangle the picture takes inside box by fit and alignment; empty when it cannot be loaded.
QRectF placement(const QString& assetPath, const QRectF& box, PictureFit fit = PictureFit::contain,
                 Qt::Alignment alignment = Qt::AlignCenter);
// Paints the picture into box by fit and alignment; false, with nothing painted, when the path is
// empty or the picture cannot be loaded.
bool paint(QPainter& painter, const QString& assetPath, const QRectF& box, PictureFit fit = PictureFit::contain,
           Qt::Alignment alignment = Qt::AlignCenter);
// The picture drawn into a transparent pixmap of size (logical pixels) at the device pixel ratio,
// fitted and centred; a null pixmap when it cannot be loaded.
QPixmap render(const QString& assetPath, const QSize& size, qreal devicePixelRatio = 1.0);

// The size of the logo that stands in for a device picture that cannot be shown.
inline constexpr int kLogoSize = 65;
// Paints our logo, size pixels square, centred in box.
void paintLogo(QPainter& painter, const QRectF& box, int size = kLogoSize);

}  // namespace pictures

// What a picture view shows when its picture cannot be loaded.
enum class PictureFallback { none, logo };

// A widget that shows one picture in its whole area by fit and alignment. Its size hint is the
// picture's own size. With the logo fallback, an empty path or a picture that cannot be loaded
// shows the logo at its size, centred.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(const QString& assetPath = {}, QWidget* parent = nullptr);

    const QString& picture() const { return _path; }
    void setPicture(const QString& assetPath);
    void setFit(PictureFit fit);
    void setAlignment(Qt::Alignment alignment);
    void setFallback(PictureFallback fallback);
    // True when the picture itself is shown (not the fallback, not nothing).
    bool showsPicture() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Draws the picture from its kept copy at this place and size; false when it cannot be loaded.
    bool paintRendered(QPainter& painter);

    QString _path;
    PictureFit _fit = PictureFit::contain;
    Qt::Alignment _alignment = Qt::AlignCenter;
    PictureFallback _fallback = PictureFallback::none;
};

}  // namespace morvel
