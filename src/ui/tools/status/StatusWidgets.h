#pragma once
// The pieces of the device status screen: the pill badge, the titled card and its rows.

#include "tools/status/StatusRules.h"

#include <QColor>
#include <QFrame>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace morvel {

class GlyphButton;

namespace status {

// The colour of a tone in the theme shown.
QColor toneColour(Tone tone);

// A pill: the text in small bold type of its colour, centred, on a light fill of that colour with
// a border of it, with fully rounded ends.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit StatusBadge(QWidget* parent = nullptr);
    void setBadge(const Badge& badge);
    QString text() const { return _text; }
    QColor colour() const { return _colour; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    QColor _colour;
};

// One row of a card: the label (three eighths of the width), then the value right-aligned (or a
// trailing control in its place), then an optional action button.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    // `name` prefixes the object names of the row's parts: <name>Label, <name>Value.
    InfoRow(const QString& name, QWidget* parent = nullptr);
    void setLabel(const QString& text);
    // Shows the text as the value (the trailing control hides).
    void setValue(const QString& text);
    // Puts a control in the value's place; shown by showTrailing.
    void setTrailing(QWidget* control);
    void showTrailing(bool shown);
    // The icon button after the value (the row keeps it; visibility set by the caller).
    GlyphButton* addAction(const QString& objectName, char32_t glyph, const QColor& colour);

    QLabel* label() const { return _label; }
    QLabel* value() const { return _value; }

private:
    QLabel* _label;
    QLabel* _value;
    QWidget* _trailing = nullptr;
    QHBoxLayout* _valueBox;
};

// A titled card: the icon in the primary colour and the bold title, a divider, then the rows.
class StatusCard : public QFrame {
    Q_OBJECT
public:
    StatusCard(const QString& objectName, char32_t icon, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    InfoRow* addRow(const QString& name);
    // The card's height at a width.
    int heightAt(int width) const;

private:
    QLabel* _title;
    QVBoxLayout* _rows;
};

}  // namespace status
}  // namespace morvel
