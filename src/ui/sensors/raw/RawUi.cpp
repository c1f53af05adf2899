/*
 * Builds small styled widgets from the colour scheme current at build time: a card, a tinted box,
 * an icon tile and a plain-text label. The card and box scope their style sheets by object name,
 * so widgets placed inside them keep their own look. Colours are fixed into the style sheets when
 * the widgets are made, so a later theme change does not restyle them.
 */
#include "RawUi.h"

#include "kit/GlyphLabel.h"
#include "kit/AppTheme.h"

#include <QFrame>
#include <QLabel>

namespace morvel::rawui {

namespace {

// Takes the colour by value and returns the copy with the new alpha.
QColor withAlpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

}  // namespace

QFrame* card(QWidget* parent, const QString& objectName) {
    const ColorScheme& s = AppTheme::current().scheme;
    auto* f = new QFrame(parent);
    f->setObjectName(objectName);
    // The "#name" selector confines the background and border to this frame and not to its
    // children.
    f->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                         .arg(objectName, s.surface.name(), s.outlineVariant.name()));
    return f;
}

QFrame* box(QWidget* parent, const QString& objectName) {
    const ColorScheme& s = AppTheme::current().scheme;
    auto* f = new QFrame(parent);
    f->setObjectName(objectName);
    f->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                         .arg(objectName, withAlpha(s.primary, 14).name(QColor::HexArgb),
                              withAlpha(s.primary, 60).name(QColor::HexArgb)));
    return f;
}

QLabel* iconTile(char16_t code, QWidget* parent, int side) {
    const ColorScheme& s = AppTheme::current().scheme;
    auto* tile = new GlyphLabel(glyph(code), parent);
    tile->setTextFormat(Qt::PlainText);
    tile->setFixedSize(side, side);
    tile->setAlignment(Qt::AlignCenter);
    // The glyph is 5/9 of the side; for example, a 36 px tile gives a 20 px icon font.
    tile->setFont(AppTheme::face(FontFace::icons, side * 5 / 9));
    tile->setStyleSheet(QStringLiteral("color: %1; background: %2; border: none; border-radius: 8px;")
                            .arg(s.primary.name(), withAlpha(s.primary, 28).name(QColor::HexArgb)));
    return tile;
}

QLabel* plainLabel(QWidget* parent, const QString& objectName, const QFont& font) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return l;
}

}  // namespace morvel::rawui
