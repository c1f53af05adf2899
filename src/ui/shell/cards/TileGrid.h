#pragma once
// A vertically scrolling grid of square tiles, tiled as gridTiling() says. Only the tiles whose
// row is in view are built: a tile leaving the view is kept aside and bound again to another
// index when one comes into view, so a long list costs a screenful of widgets.
//
// Tab walks the tiles in their order (left to right, top to bottom), whenever each was built: the
// grid is one stop of the window's Tab chain that hands the focus to its first tile (its last on
// Shift+Tab), and past the last tile the focus goes on to what follows the grid.

#include <QScrollArea>

#include <functional>
#include <map>
#include <vector>

namespace morvel {

class TileGrid : public QScrollArea {
    Q_OBJECT
public:
    // make builds an empty tile (a child of the given parent); bind shows the item of an index on it.
    using Make = std::function<QWidget*(QWidget* parent)>;
    using Bind = std::function<void(QWidget* tile, int index)>;

    TileGrid(Make make, Bind bind, QWidget* parent = nullptr);

    // The number of items; every tile in view is bound again, in place.
    void setCount(int count);
    int count() const { return _count; }
    // The tile showing an index, or null when it is not built (out of view).
    QWidget* tileAt(int index) const;
    // How many tiles exist (in view or kept aside).
    int builtTiles() const { return int(_shown.size() + _spare.size()); }
    // The index whose tile holds the focus, or -1.
    int focusedIndex() const;
    // Gives the focus to the tile of an index, scrolled into view; false when it is not built.
    bool focusIndex(int index, Qt::FocusReason reason = Qt::OtherFocusReason);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    // Gives the focus to the first widget of the window's Tab chain after (or before) the grid.
    bool leave(bool next);

    Make _make;
    Bind _bind;
    int _count = 0;
    bool _laying = false;
    bool _boundStale = false;  // the count changed while hidden: tiles in view are bound on show
    QWidget* _content;
    std::map<int, QWidget*> _shown;
    std::vector<QWidget*> _spare;
};

}  // namespace morvel
