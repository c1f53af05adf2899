#include "CardShadow.h"

#include "LoginRules.h"

#include <QFuture>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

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

namespace {

// One card is on screen at a time; the wide and the narrow one are kept both, made or being made.
struct Kept {
    QSize size;
    qreal dpr = 0;
    QFuture<CardShadowImage> shadow;
};

Kept* kept() {
    static Kept shadows[2];
    return shadows;
}

Kept& keptFor(QSize size) { return kept()[size.width() >= kWideCardWidth ? 1 : 0]; }

CardShadowImage shadowOfCard(QSize size, qreal dpr) { return cardShadow(size, dpr); }

}  // namespace

void prepareCardShadow(QSize size, qreal dpr) {
    Kept& slot = keptFor(size);
    if (slot.shadow.isValid() && slot.size == size && slot.dpr == dpr) return;
    slot = {size, dpr, QtConcurrent::run(&shadowOfCard, size, dpr)};
}

void forgetCardShadows() {
    for (int i = 0; i < 2; ++i) kept()[i] = {};
}

void paintCardShadow(QPainter& painter, const QRect& card, qreal dpr) {
    Kept& slot = keptFor(card.size());
    if (!slot.shadow.isValid() || slot.size != card.size() || slot.dpr != dpr)
        slot = {card.size(), dpr, QtFuture::makeReadyFuture(cardShadow(card.size(), dpr))};
    // A shadow still being made is waited for; one its worker has not begun is made here.
    const CardShadowImage shadow = slot.shadow.result();
    painter.drawImage(card.topLeft() + shadow.origin, shadow.image);
}

}  // namespace morvel::login
