#pragma once
// A table's column titles start where its cells start their texts. The theme gives every header
// section one padding, while a cell's text stands at the item's padding plus the style's text
// margin; these put the titles over the texts whatever the table's style sheet gives its items.

class QAbstractItemView;
class QTableView;
class QWidget;

namespace morvel {

// The style's margin between a cell's content and the text drawn in it (a delegate that draws
// texts of its own starts them this far in, as the standard one does).
int cellTextMargin(const QWidget* view);

// How far from a cell's left edge the view's standard delegate starts a text: the item's padding
// and border of the style sheet and the text margin.
int cellTextInset(const QAbstractItemView* view);

// Moves the titles of the table's horizontal header to the cells' text inset, now and whenever the
// table's style changes.
void alignHeaderWithCells(QTableView* view);

}  // namespace morvel
