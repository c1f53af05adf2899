#include "Transitions.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>

namespace morvel {

void fadeIn(QWidget* widget, int milliseconds) {
    if (!widget) return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(milliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QPointer<QWidget> target = widget;
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [target] {
        if (target) target->setGraphicsEffect(nullptr);
    });
    animation->start();
}

}  // namespace morvel
