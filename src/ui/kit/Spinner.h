#pragma once
// The turning arc that says "working": the loading overlay, the start-up screen and busy buttons.

#include <QColor>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPainter;
class QVariantAnimation;

namespace morvel {

class Spinner : public QWidget {
public:
    struct Style {
        int side = 36;
        qreal stroke = 5;
        Qt::PenCapStyle cap = Qt::RoundCap;
        std::optional<QColor> color{};  // the theme's primary colour when not given
    };

    explicit Spinner(Style style, QWidget* parent = nullptr);

    // One frame of the arc inside `r` at `angle` degrees of the turn: it grows and shrinks while
    // it turns.
    static void paintArc(QPainter& p, const QRectF& r, double angle);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Style _style;
    QVariantAnimation* _turn;
    double _angle = 0;
};

// While `busy` is set, the button shows a small turning arc of `color` in place of its icon; when it
// is cleared the caller sets the icon again.
void setButtonBusy(QAbstractButton* button, bool busy, const QColor& color);

}  // namespace morvel
