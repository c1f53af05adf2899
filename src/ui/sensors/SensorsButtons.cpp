/*
 * Helpers for the sensors tab's buttons and view layout: a round icon button, a glyph size
 * measured from its ink, a button row and a content column with the tab's margins, and layOutView,
 * which puts the column above the row.
 */
#include "SensorsButtons.h"

#include "kit/AppTheme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace morvel::sensorsui {

IconButtonBackground* roundButton(const QString& objectName, char32_t glyph, Action onPressed, QWidget* parent,
                                  std::optional<QColor> color) {
    auto* button =
        new IconButtonBackground(kRoundIcon, QString::fromUcs4(&glyph, 1), std::move(onPressed), color, parent);
    button->setObjectName(objectName);
    return button;
}

// The ink is measured at 240 px and scaled linearly. For example, a width of 30 with an ink 200 px
// wide gives lround(30 × 240 / 200) = 36.
int glyphSizeSpanning(char32_t glyph, int width) {
    // Measured large, where the rounding of the ink to whole pixels hardly counts.
    constexpr int kMeasured = 240;
    const QRect ink =
        QFontMetrics(AppTheme::face(FontFace::icons, kMeasured)).tightBoundingRect(QString::fromUcs4(&glyph, 1));
    // A glyph with no ink, such as one the font lacks, falls back to the requested width itself.
    if (ink.width() <= 0) return width;
    return std::max(1, int(std::lround(double(width) * kMeasured / ink.width())));
}

QHBoxLayout* buttonRow(RowMargins margins) {
    auto* row = new QHBoxLayout;
    // RowMargins::none drops the margins only; the gap between buttons stays the same.
    const int m = margins == RowMargins::own ? kRowMargin : 0;
    row->setContentsMargins(m, m, m, m);
    row->setSpacing(kRowGap);
    return row;
}

QVBoxLayout* contentColumn() {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(kViewMargin, kViewMargin, kViewMargin, 0);
    column->setSpacing(0);
    return column;
}

// The content column gets stretch 1, so it takes all spare height. The row's leading stretch
// pushes the buttons to the right edge, in the order they were passed, which puts the back button
// last.
void layOutView(QWidget* view, QWidget* content, std::initializer_list<QWidget*> buttons) {
    QHBoxLayout* row = buttonRow();
    row->addStretch();
    for (QWidget* button : buttons) row->addWidget(button);
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QVBoxLayout* column = contentColumn();
    column->addWidget(content);
    outer->addLayout(column, 1);
    outer->addLayout(row);
}

}  // namespace morvel::sensorsui
