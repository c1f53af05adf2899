#pragma once
// A vertically scrolling grid of square tiles, tiled as gridTiling() says. Only the tiles whose
// row is in view are built: a tile leaving the view is kept aside and bound again to another
// index when one comes into view, so a long list costs a screenful of widgets.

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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();

    Make _make;
    Bind _bind;
    int _count = 0;
    bool _laying = false;
    QWidget* _content;
    std::map<int, QWidget*> _shown;
    std::vector<QWidget*> _spare;
};

}  // namespace morvel
