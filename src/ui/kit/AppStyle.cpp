/*
 * Builds the application's widget style on Fusion and changes only check boxes: their indicator is
 * 18 by 18 pixels and is painted in the theme's colours. Every other metric and primitive goes to
 * Fusion unchanged.
 */
#include "AppStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace morvel {

// QProxyStyle takes ownership of the Fusion instance; the theme is stored by value, so later
// changes to the caller's theme are not seen here.
AppStyle::AppStyle(const AppTheme& theme)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), theme(theme) {}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // An 18 px indicator gives a 16 px box after the 1 px inset in drawPrimitive.
        return 18;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const ColorScheme& s = theme.scheme;
    const bool enabled = option->state & State_Enabled;
    // A partly checked box (State_NoChange) is filled like a checked one, with a dash in place of
    // the tick.
    const bool checked = option->state & (State_On | State_NoChange);
    // save and restore keep the pen, brush and antialiasing set here out of later drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The 1 px inset keeps the 2 px border inside the option rectangle.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    if (option->state & State_Sunken) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.checkBoxOverlay);
        // The press halo uses the box's width and height as radii, so a 16 px box gets a 32 px
        // circle centred on it.
        painter->drawEllipse(box.center(), box.width(), box.height());
    }
    QColor border = enabled ? s.primary : s.outline;
    if (!enabled) border.setAlpha(120);
    // A disabled checked box is filled with the faded border colour.
    QColor fill = checked ? (enabled ? s.primary : border) : s.surface;
    painter->setPen(QPen(border, 2));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, 4, 4);
    if (checked) {
        QPen mark(s.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        if (option->state & State_NoChange) {
            painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                              QPointF(box.right() - box.width() * 0.25, box.center().y()));
        } else {
            QPainterPath path;
            // Tick points are fractions of the box; for a 16 px box at (1, 1), the stroke runs
            // from about (4.5, 9.3) down to (7.7, 12.5) and up to (13.5, 5.8).
            path.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            path.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
            painter->drawPath(path);
        }
    }
    painter->restore();
}

}  // namespace morvel
