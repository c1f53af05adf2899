/*
 * Draws an on/off switch whose state changes only through setOn. A click or Space reaches
 * nextCheckState, which only emits toggleRequested. setOn keeps QAbstractButton's checked flag in
 * step and animates position, which paintEvent reads to place the thumb.
 */
#include "ToggleSwitch.h"

#include "AppTheme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace morvel {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent), slide(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    slide->setDuration(150);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position = v.toDouble();
        update();
    });
    // Checkable, so that assistive tools read the state; the state changes only through setOn.
    setCheckable(true);
}

// Replaces the base class's flip: the checked state stays as it is until the owner calls setOn.
void ToggleSwitch::nextCheckState() { emit toggleRequested(!on); }

void ToggleSwitch::setOn(bool value) {
    // Setting the shown state again does nothing, not even a repaint.
    if (value == on) return;
    on = value;
    setChecked(on);
    const double target = on ? 1.0 : 0.0;
    slide->stop();
    // A visible switch slides from its present position, so a state reversed mid-slide turns back
    // from where the thumb is; a hidden one jumps to the end.
    if (isVisible()) {
        slide->setStartValue(position);
        slide->setEndValue(target);
        slide->start();
    } else {
        position = target;
        update();
    }
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Example at the 52x32 hint: the box is 48x24, the radius 12 and the thumb radius 9. The
    // thumb's centre moves from box.left()+12 to box.left()+36 as position goes from 0 to 1.
    const QRectF box = QRectF(rect()).adjusted(2, 4, -2, -4);
    const double radius = box.height() / 2;
    const QColor track = on ? theme.switchTrackOn : theme.switchTrackOff;
    const QColor thumb = on ? theme.switchThumbOn : theme.switchThumbOff;
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(box, radius, radius);
    const double thumbRadius = radius - 3;
    const double x = box.left() + radius + (box.width() - 2 * radius) * position;
    // The faint halo, 2 wider than the track's radius, marks focus or hover.
    if (hasFocus() || underMouse()) {
        QColor halo = thumb;
        halo.setAlpha(40);
        p.setBrush(halo);
        p.drawEllipse(QPointF(x, box.center().y()), radius + 2, radius + 2);
    }
    p.setBrush(thumb);
    p.drawEllipse(QPointF(x, box.center().y()), thumbRadius, thumbRadius);
}

}  // namespace morvel
