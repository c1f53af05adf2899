#pragma once
// Widgets that only draw (a glyph, the icon before a field's text): screen readers are not told of
// a widget whose property kDecorative is true, nor of a label that shows only glyphs of the icon
// font (a label whose text becomes readable again is read as a label).

class QAction;
class QWidget;

namespace morvel {

inline constexpr char kDecorative[] = "decorative";

// Installs the accessible interface of decorative widgets and glyph labels; calling it again does
// nothing. The theme installs it when it is applied to the application.
void installDecorativeAccessibility();

// The button a line edit shows for one of its actions (the clear button, a leading icon); null
// when the action has none.
QWidget* actionButton(QAction* action);

// Marks the button of a line edit's action as drawing only, and gives it back (null when none).
QWidget* markDecorative(QAction* action);

}  // namespace morvel
