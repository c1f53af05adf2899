#pragma once
// The layout check: what a user would see as broken on a screen, found by walking its visible
// widgets. Every picture of the gallery is checked when it is taken.
//
//  - a text that does not fit its widget: a word-wrapped label whose height for its width is more
//    than its height, a one-line text (label, button) wider or taller than its room, unless it was
//    elided on purpose ("…" in the text and the whole text in the tooltip);
//  - a widget that overlaps a visible sibling (both laid out side by side, neither floating over
//    the others by design: layers, toasts, overlays);
//  - a widget that stands outside its visible parent (not the content of a scroll area);
//  - a text whose contrast against its background, measured on the grabbed pixels, is below 4.5:1
//    (3:1 for large text), unless drawn in one of the product's fixed colours;
//  - a control that Tab reaches without a name for screen readers.
//
// Each problem names the widget by its path of object names (class names where it has none).

#include <QStringList>

class QWidget;

namespace morvel::testbed {

// The problems of the window (and of the popups open over it), one line each; empty when none.
QStringList layoutProblems(QWidget& window);

}  // namespace morvel::testbed
