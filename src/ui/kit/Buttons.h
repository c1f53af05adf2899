#pragma once
// Small controls that several screens share: the round icon button, the large and the plain
// button of the login page, and the action card. Each holds no data beyond its own hover and
// press state and calls the action it was given. A disabled control calls nothing.
//
// Labels are the caller's texts and are shown as they are: no rich text, and "&" is shown as an
// ampersand, never taken as a keyboard mnemonic.

#include <QAbstractButton>
#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;
class QLabel;
class QVariantAnimation;

namespace morvel {

enum class Icon : char16_t;

using Action = std::function<void()>;

// A filled circular button in its colour (the seed colour 0xFF4BAEDC when none is given) with a
// white icon of the icon font; the circle is the icon size plus an inner margin of 25 on every
// side. The icon is a glyph text of the bundled icon font (see AppTheme::iconText). The glyph
// says nothing to assistive technology: callers name the button with setAccessibleName.
class IconButtonBackground : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kInnerMargin = 25;

    IconButtonBackground(int size, const QString& icon, Action onPressed, std::optional<QColor> color = std::nullopt,
                         QWidget* parent = nullptr);
    IconButtonBackground(int size, Icon icon, Action onPressed, std::optional<QColor> color = std::nullopt,
                         QWidget* parent = nullptr);

    int iconPixelSize() const { return _size; }
    // The pixel size the glyph is drawn at; the icon size unless set. A glyph much wider than
    // high (a word drawn as an icon) is drawn larger, so that it spans the icon's square as the
    // others do; the circle keeps its size.
    int glyphPixelSize() const { return _glyphSize > 0 ? _glyphSize : _size; }
    void setGlyphPixelSize(int pixels);
    const QString& icon() const { return _icon; }
    void setIcon(const QString& icon);
    // The colour the circle is drawn in.
    QColor color() const;
    void setColor(std::optional<QColor> color);
    void setOnPressed(Action onPressed) { _onPressed = std::move(onPressed); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int _size;
    int _glyphSize = 0;
    QString _icon;
    Action _onPressed;
    std::optional<QColor> _color;
};

// A push button with a plain label ("&" is never a shortcut) and an action run when it is pressed.
class LabelButton : public QPushButton {
    Q_OBJECT
public:
    LabelButton(const QString& text, Action onPressed, QWidget* parent = nullptr);

    // The label as given (QPushButton::text() holds it with "&" doubled).
    const QString& label() const { return _label; }
    void setLabel(const QString& text);
    void setOnPressed(Action onPressed) { _onPressed = std::move(onPressed); }

private:
    QString _label;
    Action _onPressed;
};

// The large filled, raised button of the login page: 250 wide and 50 high.
class StartButton : public LabelButton {
    Q_OBJECT
public:
    StartButton(const QString& text, Action onPressed, int height = 50, int width = 250, QWidget* parent = nullptr);
};

// A flat text button, at least 120 wide and 48 high.
class SimpleButton : public LabelButton {
    Q_OBJECT
public:
    SimpleButton(const QString& text, Action onPressed, QWidget* parent = nullptr);
};

// A wide card offering one action: an icon tile and a label in one row. It is active while it
// is hovered or pressed; the look follows the active state over 150 ms. A click (or Enter or
// Space while it has the focus) calls onTap. Assistive technology sees a button named by the label.
class ActionCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;

    ActionCard(const QString& icon, const QString& label, Action onTap, QWidget* parent = nullptr);
    ActionCard(Icon icon, const QString& label, Action onTap, QWidget* parent = nullptr);

    QString label() const;
    void setLabel(const QString& label);
    const QString& icon() const { return _icon; }
    void setIcon(const QString& icon);
    void setOnTap(Action onTap) { _onTap = std::move(onTap); }

    bool isHovered() const { return _hovered; }
    bool isPressed() const { return _pressed; }
    bool isActive() const { return _hovered || _pressed; }
    // How far the look has moved to the active one: 0 inactive, 1 active.
    double activeLevel() const { return _level; }
    // How many times hover or press really changed (each change restyles the card).
    int stateChanges() const { return _stateChanges; }

    // The look at an active level, for drawing and for tests.
    QColor backgroundAt(double level) const;
    QColor borderAt(double level) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Calls onTap as a tap does, when enabled (the press action of assistive technology).
    void activate();

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void setPressed(bool pressed);
    void stateChanged();
    void applyLevel(double level);
    void tap();

    QString _icon;
    QLabel* _label;
    Action _onTap;
    bool _hovered = false;
    bool _pressed = false;
    int _stateChanges = 0;
    double _level = 0;
    QVariantAnimation* _animation;
    QVariantAnimation* _splash;
    QPointF _splashCentre;
    double _splashRadius = 0;
    QGraphicsDropShadowEffect* _shadow;
};

}  // namespace morvel
