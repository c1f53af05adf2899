#pragma once
// The rounded shape of a popup window (a menu). A popup drawn with round corners on a translucent
// background shows black corners where no compositor blends it; the shape cuts them away, so the
// corners show what is under the popup with or without a compositor.

class QWidget;

namespace morvel {

// Keeps the window shape of `popup` a rounded rectangle of the given radius at every size.
void keepRoundedShape(QWidget* popup, int radius);

}  // namespace morvel
