#pragma once
// The fade that brings a screen in over the one below it.

#include <QGraphicsEffect>
#include <QPixmap>
#include <QWidget>

namespace morvel {

// Draws its widget with an opacity from a picture of the widget it keeps: a frame of a fade that
// changes only the opacity draws the kept picture again instead of painting the widget's children.
// The picture is taken again as soon as anything in the widget has been updated (a child repainted,
// shown, hidden or added), so what is drawn is always what the widget shows.
class FadeEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    explicit FadeEffect(QObject* parent = nullptr);

    qreal opacity() const { return _opacity; }
    void setOpacity(qreal opacity);

    // How many times the widget has been painted into the kept picture.
    int pictures() const { return _pictures; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    qreal _opacity = 1;
    QPixmap _kept;
    QPoint _offset;
    QRect _where;
    qreal _ratio = 1;
    int _pictures = 0;
};

// Fades the widget in from transparent over the given time; the effect is removed at the end (and
// goes with the widget if the widget is deleted first). Returns the effect.
FadeEffect* fadeIn(QWidget* widget, int milliseconds);

}  // namespace morvel
