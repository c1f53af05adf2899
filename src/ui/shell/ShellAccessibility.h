#pragma once
// What screen readers are told of the shell's own widgets, where Qt's defaults mislead: a device
// card is a button that opens its device (not a pane), and a side tab of the management screen is
// a page tab with a selected state (not a check box, although it is a checkable button).

namespace morvel {

// Installs the accessible interfaces of the shell's widgets; calling it again does nothing.
void installShellAccessibility();

}  // namespace morvel
