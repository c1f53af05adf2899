#pragma once
// An on/off switch in the theme's colours (thumb primary and track primary at alpha 60 when on,
// grey otherwise). It always shows the state its owner gives it: a click (or Space) only asks
// for the other state through toggleRequested, and the owner decides whether to set it.

#include <QAbstractButton>

class QVariantAnimation;

namespace morvel {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    bool isOn() const { return on; }
    // Shows the state; the thumb slides to it over 150 ms when the switch is visible.
    void setOn(bool on);

    QSize sizeHint() const override { return {52, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user asks for this state (the opposite of the one shown).
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click asks for the other state instead of taking it.
    void nextCheckState() override;

private:
    bool on = false;
    double position = 0;  // 0 off, 1 on
    QVariantAnimation* slide;
};

}  // namespace morvel
