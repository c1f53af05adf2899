#pragma once
// Widgets that only draw (a glyph, the icon before a field's text): screen readers are not told of
// a widget whose property kDecorative is true. The shell's accessible interfaces read it.

class QAction;
class QWidget;

namespace morvel {

inline constexpr char kDecorative[] = "decorative";

// The button a line edit shows for one of its actions (the clear button, a leading icon); null
// when the action has none.
QWidget* actionButton(QAction* action);

// Marks the button of a line edit's action as drawing only, and gives it back (null when none).
QWidget* markDecorative(QAction* action);

}  // namespace morvel
