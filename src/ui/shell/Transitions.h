#pragma once
// The fade that brings a screen in over the one below it.

#include <QWidget>

namespace morvel {

// Fades the widget in from transparent over the given time; the effect is removed at the end.
void fadeIn(QWidget* widget, int milliseconds);

}  // namespace morvel
