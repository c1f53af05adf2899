#pragma once
// The round buttons of the sensors tab and the row under each view that holds them. Every round
// button of the tab is the shared round button at its one size, a 35 px glyph in an 85 px circle;
// the rows keep one gap between the buttons and one margin to the view's edges, so that the back
// button stands at the same place in every view.

#include "kit/Buttons.h"

#include <QColor>
#include <QString>

#include <initializer_list>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace morvel::sensorsui {

inline constexpr int kRoundIcon = 35;
// Between two round buttons, and between the row's other pieces.
inline constexpr int kRowGap = 12;
// From the row's buttons to the view's edges.
inline constexpr int kRowMargin = 8;
// From what a view shows above its row (a table, the editors' cards) to the view's left, top and
// right edges: the row's margin, so that every view of the tab keeps one margin all round.
inline constexpr int kViewMargin = kRowMargin;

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

// A column for what a view shows above its row of buttons, kViewMargin from the view's left, top
// and right edges; the row's own margin keeps it off the row.
QVBoxLayout* contentColumn();

// Lays out a view as most views of the tab stand: `content` in a content column filling the view,
// under it a row of `buttons` at the right, the back button last.
void layOutView(QWidget* view, QWidget* content, std::initializer_list<QWidget*> buttons);

}  // namespace morvel::sensorsui
