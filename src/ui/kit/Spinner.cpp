/*
 * Draws the turning arc of a loading spinner, either as a widget of its own or as the icon of a
 * busy button. Both run on an endless animation from 0 to 360 over kTurnMs. The widget repaints on
 * each value, while setButtonBusy redraws the button's icon into a pixmap at the button's device
 * pixel ratio. The button's animation is a named direct child, which is how a later call finds it,
 * either to stop it or to avoid starting a second one.
 */
#include "Spinner.h"

#include "AppTheme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include <cmath>

namespace morvel {

namespace {

constexpr int kTurnMs = 1400;
const char* const kButtonTurn = "buttonSpinnerTurn";

QVariantAnimation* makeTurn(QObject* parent) {
    auto* turn = new QVariantAnimation(parent);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(kTurnMs);
    turn->setLoopCount(-1);
    return turn;
}

QIcon arcIcon(QSize size, double angle, const QColor& color, qreal dpr) {
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon: an eighth of its width, but at least 2 pixels, so a 24-pixel
    // icon gets 3.
    const qreal stroke = std::max(2.0, size.width() / 8.0);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = stroke / 2 + 1;
    Spinner::paintArc(p, QRectF(QPointF(0, 0), QSizeF(size)).adjusted(inset, inset, -inset, -inset), angle);
    return QIcon(pixmap);
}

}  // namespace

Spinner::Spinner(Style style, QWidget* parent) : QWidget(parent), _style(style), _turn(makeTurn(this)) {
    setFixedSize(style.side, style.side);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _angle = v.toDouble();
        update();
    });
    _turn->start();
}

void Spinner::paintArc(QPainter& p, const QRectF& r, double angle) {
    // The head turns at twice the animation angle, and the length swings from 40 to 260 degrees
    // and back every half turn. At angle 45, phase is 0.25 and span is 40 + 220 * 0.5 = 150.
    const double phase = std::fmod(angle * 2, 360.0) / 360.0;
    const double span = 40 + 220 * (phase < 0.5 ? phase * 2 : (1 - phase) * 2);
    // drawArc takes sixteenths of a degree, and the negative start turns the head clockwise.
    p.drawArc(r, int(-angle * 2 * 16), int(span * 16));
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_style.color.value_or(AppTheme::current().scheme.primary), _style.stroke, Qt::SolidLine, _style.cap));
    const qreal inset = _style.cap == Qt::FlatCap ? _style.stroke / 2 : 3;
    paintArc(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), _angle);
}

void setButtonBusy(QAbstractButton* button, bool busy, const QColor& color) {
    auto* turn = button->findChild<QVariantAnimation*>(QLatin1String(kButtonTurn), Qt::FindDirectChildrenOnly);
    if (!busy) {
        // Deleting the animation stops it; deleting a null one, for a button that was not busy,
        // does nothing.
        delete turn;
        return;
    }
    if (turn) return;
    turn = makeTurn(button);
    turn->setObjectName(QLatin1String(kButtonTurn));
    const auto draw = [button, color](double angle) {
        button->setIcon(arcIcon(button->iconSize(), angle, color, button->devicePixelRatioF()));
    };
    QObject::connect(turn, &QVariantAnimation::valueChanged, button, [draw](const QVariant& v) { draw(v.toDouble()); });
    draw(0);
    turn->start();
}

}  // namespace morvel
