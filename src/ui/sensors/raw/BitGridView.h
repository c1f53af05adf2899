#pragma once
// The painted grid of the raw bit-range editor: a heading row ("#/#", "B0" to "B7", "VAL"), then one
// row per displayed byte with its label, its eight bit cells and its two hex digits. A tap on a
// bit cell reports the bit's index; the selected cells are drawn filled, and a change of the
// selection is animated over 150 ms.

#include "RawBitGrid.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

class QVariantAnimation;

namespace morvel {

// Where the grid's parts lie, in the pixels of a grid of the given width. The row labels and the
// VAL cells keep their widths; the eight bit cells share the rest of the width, each at least
// kCellWidth wide, so that the grid fills the card that holds it.
struct BitGridGeometry {
    static constexpr int kHeadingHeight = 32;
    static constexpr int kCellHeight = 36;
    static constexpr int kCellGap = 4;
    static constexpr int kRowGap = 9;  // room for the divider between rows
    static constexpr int kLabelWidth = 44;
    static constexpr int kCellWidth = 36;  // the narrowest a bit cell gets
    static constexpr int kValWidth = 52;
    static constexpr int kPadding = 8;

    explicit BitGridGeometry(int width) : width(width) {}

    // The width at which every bit cell is at its narrowest.
    static int minimumWidth();
    static int height(int rows);
    // The top of row r (below the heading).
    static int rowTop(int row);
    static QRect labelRect(int row);

    int cellWidth() const;
    // The rectangle of bit cell `column` of row r.
    QRect cellRect(int row, int column) const;
    QRect valRect(int row) const;
    // The bit index under a point of a grid of `rows` rows; none outside every bit cell.
    std::optional<int> bitAt(QPoint point, int rows) const;

    int width;
};

class BitGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;

    explicit BitGridView(QWidget* parent = nullptr);

    // Shows the rows with the heading texts and the row label pattern of the catalogue.
    void setRows(const QList<GridRow>& rows, const QString& cornerText, const QStringList& columnTexts,
                 const QString& valText, const QStringList& rowLabels);
    // Marks the range; cells whose state changes move to their new look over 150 ms.
    void setSelection(const BitRange& range);
    const QList<GridRow>& rows() const { return _rows; }
    bool isSelected(int bit) const { return _range.selects(bit); }

    BitGridGeometry bitGeometry() const { return BitGridGeometry(width()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void bitTapped(int bit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double levelOf(int bit) const;

    QList<GridRow> _rows;
    QString _corner, _val;
    QStringList _columns, _labels;
    BitRange _range;
    BitRange _previous;
    double _progress = 1;  // 0: the previous selection's look, 1: the current one's
    QVariantAnimation* _animation;
};

}  // namespace morvel
