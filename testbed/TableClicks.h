#pragma once
// Clicking the buttons that a table paints in its cells (kit/CellButtons.h), as a user would:
// the cell is scrolled into view and the centre of the painted button is clicked on the viewport.
//
//     QVERIFY(testbed::clickCellButton(table, 1, int(ScannedColumn::add)));

#include <QRect>

class QAbstractItemView;

namespace morvel::testbed {

// Where button `button` of the cell (row, column) is painted, in the viewport's coordinates; an
// empty rectangle when the cell shows no such button (or its column paints no buttons).
QRect cellButtonRect(QAbstractItemView* view, int row, int column, int button = 0);

// Scrolls the cell into view and clicks its button. False, after a test failure message that
// names what was missing, when the view is not shown or the cell has no such button.
bool clickCellButton(QAbstractItemView* view, int row, int column, int button = 0);

}  // namespace morvel::testbed
