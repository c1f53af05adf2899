#include "SensorsButtons.h"

#include <QHBoxLayout>

namespace morvel::sensorsui {

IconButtonBackground* roundButton(const QString& objectName, char32_t glyph, Action onPressed, QWidget* parent,
                                  std::optional<QColor> color) {
    auto* button =
        new IconButtonBackground(kRoundIcon, QString::fromUcs4(&glyph, 1), std::move(onPressed), color, parent);
    button->setObjectName(objectName);
    return button;
}

QHBoxLayout* buttonRow(RowMargins margins) {
    auto* row = new QHBoxLayout;
    const int m = margins == RowMargins::own ? kRowMargin : 0;
    row->setContentsMargins(m, m, m, m);
    row->setSpacing(kRowGap);
    return row;
}

}  // namespace morvel::sensorsui
