/*
 * Attaches a helper object parented to the popup, so it lives as long as the popup does. It
 * filters the popup's resize and show events and masks it to a rounded rectangle of its current
 * size.
 */
#include "PopupShape.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace morvel {

namespace {

class RoundedShape : public QObject {
public:
    RoundedShape(QWidget* popup, int radius) : QObject(popup), radius(radius) {
        popup->installEventFilter(this);
        apply(popup);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) apply(static_cast<QWidget*>(watched));
        // Returns false so the popup still handles its own events.
        return false;
    }

private:
    void apply(QWidget* popup) const {
        if (popup->size().isEmpty()) return;
        QPainterPath path;
        path.addRoundedRect(QRectF(popup->rect()), radius, radius);
        popup->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    int radius;
};

}  // namespace

void keepRoundedShape(QWidget* popup, int radius) {
    if (popup) new RoundedShape(popup, radius);
}

}  // namespace morvel
