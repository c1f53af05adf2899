#include "TileGrid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace morvel {

TileGrid::TileGrid(Make make, Bind bind, QWidget* parent)
    : QScrollArea(parent), _make(std::move(make)), _bind(std::move(bind)), _content(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    _content->setObjectName(QStringLiteral("tileGridContent"));
    _content->setAutoFillBackground(false);
    setWidget(_content);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    setFocusPolicy(Qt::TabFocus);
}

void TileGrid::setCount(int count) {
    _count = std::max(0, count);
    // A hidden grid (the other mode's, behind the dashboard's current one) binds its tiles when it
    // is shown again.
    if (!isVisible()) {
        _boundStale = true;
        return;
    }
    _boundStale = false;
    // Tiles in view stay where they are and are bound again (a tile showing what it showed before
    // stays as it is, focus and all); those past the new end are put aside by the layout.
    for (auto& [index, tile] : _shown)
        if (index < _count) _bind(tile, index);
    relayout();
    if (const std::optional<GridStep> landing = std::exchange(_landing, std::nullopt))
        focusIndex(gridLanding(*landing, _count, columns()), Qt::TabFocusReason);
}

void TileGrid::setFitsRows(bool fits) {
    if (fits == _fitsRows) return;
    _fitsRows = fits;
    relayout();
}

void TileGrid::prepareTiles(int tiles) {
    while (builtTiles() < tiles) {
        QWidget* tile = makeTile();
        // Polished now, so that showing it later costs only its place; hidden until then, also
        // when the grid is shown.
        tile->ensurePolished();
        tile->hide();
        _spare.push_back(tile);
    }
}

QWidget* TileGrid::makeTile() {
    QWidget* tile = _make(_content);
    // The grid walks its tiles itself: the window's chain holds them in the order they were built.
    if (tile->focusPolicy() & Qt::TabFocus) tile->setFocusPolicy(Qt::ClickFocus);
    return tile;
}

int TileGrid::columns() const { return gridTiling(viewport()->width()).columns; }

QWidget* TileGrid::tileAt(int index) const {
    const auto it = _shown.find(index);
    return it == _shown.end() ? nullptr : it->second;
}

int TileGrid::focusedIndex() const {
    if (_landing) return -1;
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return -1;
    for (const auto& [index, tile] : _shown)
        if (tile == focus || tile->isAncestorOf(focus)) return index;
    return -1;
}

bool TileGrid::focusIndex(int index, Qt::FocusReason reason) {
    QWidget* tile = tileAt(index);
    if (!tile) return false;
    ensureWidgetVisible(tile, 0, 0);
    tile->setFocus(reason);
    return true;
}

void TileGrid::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    // The grid itself is only the way in.
    if (_shown.empty()) return;
    const bool backwards = event->reason() == Qt::BacktabFocusReason;
    focusIndex(backwards ? _shown.rbegin()->first : _shown.begin()->first, event->reason());
}

bool TileGrid::focusNextPrevChild(bool next) {
    const int at = focusedIndex();
    if (at < 0) return QScrollArea::focusNextPrevChild(next);
    const auto it = _shown.find(at);
    if (next && std::next(it) != _shown.end()) return focusIndex(std::next(it)->first, Qt::TabFocusReason);
    if (!next && it != _shown.begin()) return focusIndex(std::prev(it)->first, Qt::BacktabFocusReason);
    return leave(next);
}

void TileGrid::keyPressEvent(QKeyEvent* event) {
    const int at = focusedIndex();
    const int key = event->key();
    const bool moves = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                       key == Qt::Key_Home || key == Qt::Key_End;
    if (at < 0 || !moves || (event->modifiers() & ~Qt::KeypadModifier)) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    const GridStep step = gridStep(at, _count, columns(), key);
    if (step.pageStep == 0) {
        if (step.index != at) focusIndex(step.index, Qt::TabFocusReason);
        return;
    }
    // The landing waits for the count of the new page; a turn that is refused forgets it.
    _landing = step;
    if (!_pageTurn || !_pageTurn(step.pageStep)) _landing.reset();
}

bool TileGrid::leave(bool next) {
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) || w->window() != window()) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(window())) continue;
        if (w->focusProxy()) continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void TileGrid::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (_boundStale) setCount(_count);
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void TileGrid::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    relayout();
}

void TileGrid::relayout() {
    // Resizing the content moves the scroll bar, which lays the tiles out again: once is enough.
    if (_laying) return;
    _laying = true;
    const int width = viewport()->width();
    const GridTiling tiling = gridTiling(width);
    // A page shown whole fits its rows in the height with smaller tiles, in the middle of the width.
    const double tileSide = _fitsRows ? fittedTile(width, viewport()->height(), _count) : tiling.tile;
    const int rows = _count > 0 ? (_count + tiling.columns - 1) / tiling.columns : 0;
    const int height = rows > 0 ? int(std::ceil(2 * kGridMargin + rows * tileSide + (rows - 1) * kGridGap)) : 0;
    _content->resize(width, std::max(height, viewport()->height()));

    const double step = tileSide + kGridGap;
    const double left = kGridMargin + (tiling.tile - tileSide) * tiling.columns / 2.0;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int firstRow = 0, lastRow = -1;
    if (_count > 0 && step > 0) {
        firstRow = std::max(0, int((top - kGridMargin) / step));
        lastRow = std::min((_count - 1) / tiling.columns, int((bottom - kGridMargin) / step));
    }
    const int first = firstRow * tiling.columns;
    const int last = std::min(_count - 1, (lastRow + 1) * tiling.columns - 1);

    for (auto it = _shown.begin(); it != _shown.end();) {
        if (it->first < first || it->first > last) {
            it->second->hide();
            _spare.push_back(it->second);
            it = _shown.erase(it);
        } else {
            ++it;
        }
    }
    const int side = int(std::floor(tileSide));
    for (int i = first; i <= last; ++i) {
        QWidget* tile = tileAt(i);
        if (!tile) {
            if (!_spare.empty()) {
                tile = _spare.back();
                _spare.pop_back();
            } else {
                tile = makeTile();
            }
            _shown[i] = tile;
            _bind(tile, i);
        }
        const int row = i / tiling.columns, column = i % tiling.columns;
        tile->setGeometry(int(std::round(left + column * step)), int(std::round(kGridMargin + row * step)), side, side);
        tile->show();
    }
    orderChildren();
    _laying = false;
}

void TileGrid::orderChildren() {
    // The tiles in view, in the order of the children.
    std::vector<QWidget*> inOrder;
    inOrder.reserve(_shown.size());
    for (QObject* child : _content->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isHidden()) inOrder.push_back(w);
    auto it = _shown.begin();
    bool ordered = true;
    for (QWidget* w : inOrder) {
        if (it == _shown.end() || it->second != w) {
            ordered = false;
            break;
        }
        ++it;
    }
    if (ordered && it == _shown.end()) return;
    // Raising moves a widget to the end of its parent's children; tiles never overlap, so the
    // picture stays as it is.
    for (auto& [index, tile] : _shown) tile->raise();
}

}  // namespace morvel
