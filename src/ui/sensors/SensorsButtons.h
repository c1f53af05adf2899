#pragma once
// The round buttons of the sensors tab and the row under each view that holds them. Every round
// button of the tab is the shared round button at its one size, a 35 px glyph in an 85 px circle;
// the rows keep one gap between the buttons and one margin to the view's edges, so that the back
// button stands at the same place in every view.

#include "kit/Buttons.h"

#include <QColor>
#include <QString>

#include <optional>

class QHBoxLayout;

namespace morvel::sensorsui {

inline constexpr int kRoundIcon = 35;
// Between two round buttons, and between the row's other pieces.
inline constexpr int kRowGap = 12;
// From the row's buttons to the view's edges.
inline constexpr int kRowMargin = 8;

// A round button of the tab with a glyph of the icon font. The glyph says nothing to a screen
// reader: the view names the button (setAccessibleName) with the words of its language.
IconButtonBackground* roundButton(const QString& objectName, char32_t glyph, Action onPressed, QWidget* parent,
                                  std::optional<QColor> color = std::nullopt);

// The pixel size at which the glyph's ink is `width` wide.
int glyphSizeSpanning(char32_t glyph, int width);

// A row of a view's buttons, laid out with the tab's gap and margins. Callers add what stands at
// the left, a stretch, then the round buttons; the back button comes last. A view whose own layout
// already keeps the margin at its right and bottom edges asks for a row without one.
enum class RowMargins { own, none };
QHBoxLayout* buttonRow(RowMargins margins = RowMargins::own);

}  // namespace morvel::sensorsui
