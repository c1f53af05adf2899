/*
 * Builds a plain-text label of one icon-font glyph at the theme's icon face and size, coloured by
 * a stylesheet in #AARRGGBB so that alpha is kept.
 */
#include "ShellIcons.h"

#include "kit/AppTheme.h"

namespace morvel::glyph {

QLabel* iconLabel(char16_t code, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text(code), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::face(FontFace::icons, size));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

}  // namespace morvel::glyph
