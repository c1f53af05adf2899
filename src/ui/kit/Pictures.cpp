/*
 * Maps an asset path to a compiled-in vector resource, loads one renderer per path into a static
 * cache, and works out where a picture sits in a box by fit and alignment. paint and render draw
 * through placement. PictureView draws through a QPixmapCache copy keyed by path, sub-pixel
 * offset, size and pixel ratio, and falls back to the code-drawn logo when nothing is painted.
 * Every path reaches a renderer through rendererOf, so the cache decides once whether a picture
 * loads.
 */
#include "Pictures.h"

#include "model/Log.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace morvel {

namespace {

// One renderer per picture, loaded on first use; a picture that failed to load is remembered as
// null so that it is logged once. Pictures are drawn on the UI thread only.
QSvgRenderer* rendererOf(const QString& assetPath) {
    // Kept for the program's life and keyed by the asset path exactly as given.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    // An empty path returns null without being cached or logged.
    if (assetPath.isEmpty()) return nullptr;
    // A hit returns even a null entry, which is what stops a second log line.
    if (const auto it = cache.constFind(assetPath); it != cache.constEnd()) return it->get();
    std::shared_ptr<QSvgRenderer> renderer;
    if (const QString resource = pictures::resourceOf(assetPath); resource.isEmpty()) {
        log(QStringLiteral("[Pictures.load] ERR: no picture is named %1").arg(assetPath));
    } else {
        if (QFile::exists(resource)) renderer = std::make_shared<QSvgRenderer>(resource);
        // A file that parses but has no default size is treated as a failure too, since placement
        // needs that size.
        if (!renderer || !renderer->isValid() || renderer->defaultSize().isEmpty()) {
            log(QStringLiteral("[Pictures.load] ERR: the picture %1 cannot be loaded").arg(assetPath));
            renderer.reset();
        }
    }
    // The null renderer of a failure is stored as well.
    return cache.insert(assetPath, renderer)->get();
}

QRectF align(const QSizeF& size, const QRectF& box, Qt::Alignment alignment) {
    // Centred unless told otherwise: a 40 wide picture in a box from 0 to 100 gets x = 30, 0 with
    // AlignLeft, 60 with AlignRight.
    qreal x = box.left() + (box.width() - size.width()) / 2;
    // Left is checked first, so it wins when both left and right are set.
    if (alignment & Qt::AlignLeft)
        x = box.left();
    else if (alignment & Qt::AlignRight)
        x = box.right() - size.width();
    qreal y = box.top() + (box.height() - size.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = box.top();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() - size.height();
    return {QPointF(x, y), size};
}

}  // namespace

namespace pictures {

QString resourceOf(const QString& assetPath) {
    // The name may hold no "/" or ".", so "assets/images/sub/kite.png" does not match; ".png" and
    // ".svg" map to the same resource.
    static const QRegularExpression form(QStringLiteral("^assets/images/([A-Za-z0-9_]+)\\.(png|svg)$"));
    const QRegularExpressionMatch m = form.match(assetPath);
    if (!m.hasMatch()) return {};
    return QStringLiteral(":/assets/images/%1.svg").arg(m.captured(1));
}

QSize naturalSize(const QString& assetPath) {
    const QSvgRenderer* r = rendererOf(assetPath);
    return r ? r->defaultSize() : QSize();
}

QRectF placement(const QString& assetPath, const QRectF& box, PictureFit fit, Qt::Alignment alignment) {
    const QSize own = naturalSize(assetPath);
    // Either size empty gives an empty rectangle, which paint treats as nothing to draw.
    if (own.isEmpty() || box.isEmpty()) return {};
    QSizeF size = own;
    switch (fit) {
    case PictureFit::contain:
        // Scales up as well as down: 100x50 in a 300x300 box becomes 300x150.
        size.scale(box.size(), Qt::KeepAspectRatio);
        break;
    case PictureFit::scaleDown:
        // Only shrinks: 100x50 in 80x80 becomes 80x40, in 300x300 it stays 100x50.
        if (size.width() > box.width() || size.height() > box.height()) size.scale(box.size(), Qt::KeepAspectRatio);
        break;
    case PictureFit::fitHeight:
        // Width follows the aspect ratio and may exceed the box: 100x50 in a box 20 high becomes
        // 40x20.
        size = QSizeF(own.width() * box.height() / own.height(), box.height());
        break;
    }
    return align(size, box, alignment);
}

bool paint(QPainter& painter, const QString& assetPath, const QRectF& box, PictureFit fit, Qt::Alignment alignment) {
    QSvgRenderer* r = rendererOf(assetPath);
    if (!r) return false;
    const QRectF target = placement(assetPath, box, fit, alignment);
    if (target.isEmpty()) return false;
    r->render(&painter, target);
    return true;
}

QPixmap render(const QString& assetPath, const QSize& size, qreal devicePixelRatio) {
    if (!rendererOf(assetPath) || size.isEmpty()) return {};
    // The buffer is in device pixels: 24x24 at ratio 2 is 48x48, shown as 24x24 logical pixels.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Default fit and alignment, so the picture is contained and centred in the pixmap.
    paint(painter, assetPath, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

void paintLogo(QPainter& painter, const QRectF& box, int size) {
    // The logo is drawn in code so that it shows even when no picture can be loaded: a location
    // pin in the primary colour over an orbit, on a 64 unit grid.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = align(QSizeF(size, size), box, Qt::AlignCenter);
    painter.translate(square.topLeft());
    // The drawing below uses the 64 unit grid; the default size of 65 scales it by 65/64.
    painter.scale(size / 64.0, size / 64.0);
    // The pictures' two blues: the theme's primary and the scheme's deep primary tone.
    const QColor primary = QColor::fromRgba(0xFF4BAEDC), deep = QColor::fromRgba(0xFF1A6585);
    painter.setPen(QPen(deep, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(8, 40, 48, 16));
    QPainterPath pin;
    pin.moveTo(32, 4);
    pin.cubicTo(20, 4, 12, 13, 12, 24);
    pin.cubicTo(12, 37, 32, 54, 32, 54);
    pin.cubicTo(32, 54, 52, 37, 52, 24);
    pin.cubicTo(52, 13, 44, 4, 32, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary);
    painter.drawPath(pin);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(32, 24), 9, 9);
    painter.setBrush(deep);
    painter.drawEllipse(QPointF(32, 24), 4, 4);
    painter.restore();
}

}  // namespace pictures

PictureView::PictureView(const QString& assetPath, QWidget* parent) : QWidget(parent), _path(assetPath) {}

void PictureView::setPicture(const QString& assetPath) {
    // A repeat of the same path repaints nothing; a new one calls updateGeometry because the size
    // hint follows the picture.
    if (assetPath == _path) return;
    _path = assetPath;
    updateGeometry();
    update();
}

void PictureView::setFit(PictureFit fit) {
    _fit = fit;
    update();
}

void PictureView::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

void PictureView::setFallback(PictureFallback fallback) {
    _fallback = fallback;
    update();
}

bool PictureView::showsPicture() const { return !pictures::naturalSize(_path).isEmpty(); }

QSize PictureView::sizeHint() const {
    const QSize own = pictures::naturalSize(_path);
    // naturalSize is invalid for any picture that fails to load, so this branch covers only loaded
    // ones.
    if (own.isValid()) return own;
    // The logo fallback reserves room for the logo; with no fallback the view asks for no space.
    return _fallback == PictureFallback::logo ? QSize(pictures::kLogoSize, pictures::kLogoSize) : QSize(0, 0);
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (paintRendered(painter)) return;
    // With no fallback a failed picture leaves the area unpainted.
    if (_fallback == PictureFallback::logo) pictures::paintLogo(painter, rect());
}

bool PictureView::paintRendered(QPainter& painter) {
    // A picture is drawn once per place and size and kept: a page of cards shows the same few
    // pictures many times, and drawing one from its vector form costs far more than copying it.
    QSvgRenderer* renderer = rendererOf(_path);
    if (!renderer) return false;
    const QRectF target = pictures::placement(_path, rect(), _fit, _alignment);
    if (target.isEmpty()) return false;
    // The copy is placed on whole pixels; the picture keeps its fraction of a pixel inside it.
    const QPoint origin(int(std::floor(target.left())), int(std::floor(target.top())));
    const QRectF inside = target.translated(-origin);
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Whole pixels covering the inside rectangle: offset 0.4 and width 20 reach 20.4, so 21 wide.
    const QSize size(int(std::ceil(inside.right())), int(std::ceil(inside.bottom())));
    // The offset is in the key, so the same picture at a different fraction of a pixel gets its
    // own copy.
    const QString key = QStringLiteral("morvel-picture:%1:%2,%3,%4,%5:%6")
                            .arg(_path)
                            .arg(inside.left())
                            .arg(inside.top())
                            .arg(inside.width())
                            .arg(inside.height())
                            .arg(ratio);
    QPixmap pixmap;
    // On a miss (first use or eviction by QPixmapCache) the copy is drawn from the vector form.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter into(&pixmap);
        into.setRenderHint(QPainter::Antialiasing);
        renderer->render(&into, inside);
        // The painter is ended before the pixmap is stored so the stored copy holds the finished
        // drawing.
        into.end();
        QPixmapCache::insert(key, pixmap);
    }
    painter.drawPixmap(origin, pixmap);
    return true;
}

}  // namespace morvel
