#pragma once
// The login card's soft shadow: what a drop-shadow effect (blur radius 32, offset 0, 6, black at
// alpha 40) draws under the card, made once per card size and pixel ratio and then only drawn. An
// effect on the card itself rendered the whole card offscreen and blurred it on every paint of
// anything in it, a caret's blink included.

#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

namespace morvel::login {

struct CardShadowLook {
    qreal blurRadius = 32;
    QPoint offset{0, 6};
    QColor colour{0, 0, 0, 40};
};

inline constexpr int kCardRadius = 40;

// The card's outline as it is painted, for the card and its shadow alike.
void paintCardShape(QPainter& painter, const QRectF& card);

// The shadow of a card of `size`, and where its top left corner lies from the card's.
struct CardShadowImage {
    QImage image;
    QPoint origin;
};
CardShadowImage cardShadow(QSize size, qreal devicePixelRatio, const CardShadowLook& look = {});

// Starts making the shadow of a card of `size` on a worker, so that the page's first paint finds
// it made (or waits only for the rest); nothing when that shadow is kept already.
void prepareCardShadow(QSize size, qreal devicePixelRatio);

// Drops the shadows kept or being made, for a run that shows no login card for now.
void forgetCardShadows();

// Draws the shadow under a card standing at `card` (the painter's coordinates); the image is made
// again only when the size or the pixel ratio changes.
void paintCardShadow(QPainter& painter, const QRect& card, qreal devicePixelRatio);

}  // namespace morvel::login
