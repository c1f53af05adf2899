#pragma once
// What screen readers are told of the shell's own widgets, where Qt's defaults mislead: a device
// card is a button that opens its device (not a pane), and a side tab of the management screen is
// a page tab with a selected state (not a check box, although it is a checkable button); with them
// the kit's rule for what only draws (kit/Decorative.h: glyph labels, widgets marked kDecorative).
//
// And the keyboard habit of the desktop that Qt leaves to each button: Enter and Return press
// the focused button or page tab of a screen, as Space does.

#include "kit/Decorative.h"

class QWidget;

namespace morvel {

// Installs the accessible interfaces of the shell's widgets; calling it again does nothing.
void installShellAccessibility();

// Enter and Return on a focused button (not a check box, radio button or switch) inside `screen`
// press it. Only keys that the focused control leaves unused reach the screen: a field keeps its
// Enter, and so does a button that handles it itself.
void pressButtonsOnEnter(QWidget* screen);

}  // namespace morvel
