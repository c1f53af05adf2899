#pragma once
// A vertically scrolling grid of square tiles, tiled as gridTiling() says. Only the tiles whose
// row is in view are built: a tile leaving the view is kept aside and bound again to another
// index when one comes into view, so a long list costs a screenful of widgets.
//
// Tab walks the tiles in their order (left to right, top to bottom), whenever each was built: the
// grid is one stop of the window's Tab chain that hands the focus to its first tile (its last on
// Shift+Tab), and past the last tile the focus goes on to what follows the grid. The arrow keys
// (and Home, End) move the focus between the tiles as they stand (gridStep); past the first or the
// last tile the grid asks its page turn for the page before or after, and the focus lands on that
// page's tile when the new count comes. Screen readers find the tiles in the same order.

#include "shell/ShellRules.h"

#include <QScrollArea>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace morvel {

class TileGrid : public QScrollArea {
    Q_OBJECT
public:
    // make builds an empty tile (a child of the given parent); bind shows the item of an index on it.
    using Make = std::function<QWidget*(QWidget* parent)>;
    using Bind = std::function<void(QWidget* tile, int index)>;
    // Turns to the page before (-1) or after (+1); false when there is none.
    using PageTurn = std::function<bool(int step)>;

    TileGrid(Make make, Bind bind, QWidget* parent = nullptr);

    // The number of items; every tile in view is bound again, in place. After a page turn by the
    // keyboard, the focus lands on the tile the move led to.
    void setCount(int count);
    void setPageTurn(PageTurn turn) { _pageTurn = std::move(turn); }
    // Whether the tiles shrink so that all rows fit the height (a page shown whole), rather than
    // scroll; off at start.
    void setFitsRows(bool fits);
    int columns() const;
    int count() const { return _count; }
    // The tile showing an index, or null when it is not built (out of view).
    QWidget* tileAt(int index) const;
    // How many tiles exist (in view or kept aside).
    int builtTiles() const { return int(_shown.size() + _spare.size()); }
    // Builds tiles ahead, kept aside until they come into view, up to `tiles` in all: a screen
    // can build them in a turn before the one that binds and shows them.
    void prepareTiles(int tiles);
    // The index whose tile holds the focus, or -1 (also while the focus is on its way to a tile of
    // the page a key turned to).
    int focusedIndex() const;
    // Gives the focus to the tile of an index, scrolled into view; false when it is not built.
    bool focusIndex(int index, Qt::FocusReason reason = Qt::OtherFocusReason);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeTile();
    void relayout();
    // Puts the tiles in view in index order among the content's children, the order in which
    // screen readers walk them (a tile taken from the spares would otherwise stand last).
    void orderChildren();
    // Gives the focus to the first widget of the window's Tab chain after (or before) the grid.
    bool leave(bool next);

    Make _make;
    Bind _bind;
    PageTurn _pageTurn;
    int _count = 0;
    bool _laying = false;
    bool _fitsRows = false;
    std::optional<GridStep> _landing;
    bool _boundStale = false;  // the count changed while hidden: tiles in view are bound on show
    QWidget* _content;
    std::map<int, QWidget*> _shown;
    std::vector<QWidget*> _spare;
};

}  // namespace morvel
