#include "Transitions.h"

#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPropertyAnimation>

#include <algorithm>

namespace morvel {

FadeEffect::FadeEffect(QObject* parent) : QGraphicsEffect(parent) {}

void FadeEffect::setOpacity(qreal opacity) {
    opacity = std::clamp(opacity, qreal(0), qreal(1));
    if (qFuzzyCompare(opacity, _opacity)) return;
    _opacity = opacity;
    update();
}

void FadeEffect::sourceChanged(ChangeFlags) { _kept = {}; }

void FadeEffect::draw(QPainter* painter) {
    // The widget's source hands out its picture with a copy of it in the pixmap cache, and takes
    // that copy out of the cache as soon as anything in the widget is marked for repainting (an
    // update the effect itself asks for aside). So the picture kept here is shared for as long as it
    // shows the widget as it is, and stands alone once it is stale (or once the cache dropped it):
    // then the widget is painted again.
    // A picture is also taken again where the widget stands elsewhere on the device (moved, or
    // drawn into another device, as by a grab).
    if (_opacity <= 0) return;
    const QRect where = sourceBoundingRect(Qt::DeviceCoordinates).toAlignedRect();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
    if (where != _where || ratio != _ratio) _kept = {};
    if (_kept.isNull() || _kept.isDetached()) {
        _where = where;
        _ratio = ratio;
        _kept = sourcePixmap(Qt::DeviceCoordinates, &_offset, QGraphicsEffect::NoPad);
        ++_pictures;
        if (!_kept.isNull() && _kept.isDetached()) {
            // Too large for the cache: make room, so that the next frames can keep it.
            const qint64 kb = qint64(_kept.width()) * _kept.height() * _kept.depth() / 8 / 1024;
            if (kb < 256 * 1024 && QPixmapCache::cacheLimit() < 2 * kb) QPixmapCache::setCacheLimit(int(2 * kb));
        }
    }
    if (_kept.isNull()) return;
    painter->save();
    painter->setOpacity(_opacity);
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(_offset, _kept);
    painter->restore();
}

FadeEffect* fadeIn(QWidget* widget, int milliseconds) {
    if (!widget) return nullptr;
    auto* effect = new FadeEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(milliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QPointer<QWidget> target = widget;
    QPointer<FadeEffect> fade = effect;
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [target, fade] {
        if (target && fade && target->graphicsEffect() == fade) target->setGraphicsEffect(nullptr);
    });
    animation->start();
    return effect;
}

}  // namespace morvel
