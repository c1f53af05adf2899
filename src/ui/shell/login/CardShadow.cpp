#include "CardShadow.h"

#include "LoginRules.h"

#include <QPainter>

// Qt's own blur, the one its drop-shadow effect applies; exported by Qt Widgets but declared in no
// public header. Using it keeps the shadow exactly as the effect drew it.
QT_BEGIN_NAMESPACE
Q_DECL_IMPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                int transposed);
QT_END_NAMESPACE

namespace morvel::login {

void paintCardShape(QPainter& painter, const QRectF& card) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(card, kCardRadius, kCardRadius);
}

CardShadowImage cardShadow(QSize size, qreal dpr, const CardShadowLook& look) {
    // The area the effect pads the card to: the card, and the card moved by the offset and grown
    // by the blur radius.
    const QRectF card(QPointF(0, 0), size);
    const QRect area = card.united(card.translated(look.offset)
                                       .adjusted(-look.blurRadius, -look.blurRadius, look.blurRadius, look.blurRadius))
                           .toAlignedRect();
    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();

    // The card's shape where the shadow falls (moved by the offset) ...
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.setDevicePixelRatio(dpr);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.setBrush(Qt::black);
        paintCardShape(p, card.translated(-area.topLeft() + look.offset));
    }
    // ... its alpha blurred ...
    QImage blurred(pixels, QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(dpr);
    blurred.fill(0);
    {
        QPainter p(&blurred);
        qt_blurImage(&p, shape, look.blurRadius, false, true, 0);
    }
    // ... and filled with the shadow's colour.
    {
        QPainter p(&blurred);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(blurred.rect(), look.colour);
    }
    return {std::move(blurred), area.topLeft()};
}

void paintCardShadow(QPainter& painter, const QRect& card, qreal dpr) {
    // One card is on screen at a time; the wide and the narrow one are kept both.
    struct Kept {
        QSize size;
        qreal dpr = 0;
        CardShadowImage shadow;
    };
    static Kept kept[2];
    Kept& slot = kept[card.width() >= kWideCardWidth ? 1 : 0];
    if (slot.size != card.size() || slot.dpr != dpr) slot = {card.size(), dpr, cardShadow(card.size(), dpr)};
    painter.drawImage(card.topLeft() + slot.shadow.origin, slot.shadow.image);
}

}  // namespace morvel::login
