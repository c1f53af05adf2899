/*
 * Paints the raw editor's bit grid and maps taps back to bits. BitGridGeometry derives every
 * rectangle from the widget's width alone, and both painting and hit-testing ask it for the same
 * rectangles. setRows stores the rows and heading texts and resizes the widget's height.
 * setSelection keeps the old and new ranges, and an animation value from 0 to 1 blends every cell
 * between the two looks on each repaint.
 */
#include "BitGridView.h"

#include "kit/AppTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace morvel {

namespace {

// Linear blend of each channel, alpha included: t = 0 gives a, t = 1 gives b, t = 0.5 the
// midpoint.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

}  // namespace

int BitGridGeometry::minimumWidth() {
    // With the constants: 16 + 44 + 4 + 288 + 28 + 4 + 52 = 436 pixels.
    return kPadding * 2 + kLabelWidth + kCellGap + 8 * kCellWidth + 7 * kCellGap + kCellGap + kValWidth;
}

// Each row takes its cell plus one gap: 16 + 32 + rows × 45, so 48 with no rows and 228 with four.
int BitGridGeometry::height(int rows) { return kPadding * 2 + kHeadingHeight + rows * (kCellHeight + kRowGap); }

// Half the gap (9 / 2 = 4 in integers) sits above each cell, so the cell is centred in its
// 45-pixel band; row 0 starts at 8 + 32 + 4 = 44.
int BitGridGeometry::rowTop(int row) { return kPadding + kHeadingHeight + row * (kCellHeight + kRowGap) + kRowGap / 2; }

QRect BitGridGeometry::labelRect(int row) { return {kPadding, rowTop(row), kLabelWidth, kCellHeight}; }

int BitGridGeometry::cellWidth() const {
    const int spare = std::max(0, width - minimumWidth());
    // Extra width is shared evenly by the eight cells and the remainder is left unused: at width
    // 500 the spare is 64, so each cell is 44 wide; at 440 the spare is 4 and the cells stay at
    // 36.
    return kCellWidth + spare / 8;
}

QRect BitGridGeometry::cellRect(int row, int column) const {
    // Columns start after the label column and one gap, and each further column adds one widened
    // cell and one gap.
    const int left = kPadding + kLabelWidth + kCellGap + column * (cellWidth() + kCellGap);
    return {left, rowTop(row), cellWidth(), kCellHeight};
}

QRect BitGridGeometry::valRect(int row) const {
    // right() is inclusive in QRect, so + 1 gives the last cell's outer edge before the gap.
    return {cellRect(row, 7).right() + 1 + kCellGap, rowTop(row), kValWidth, kCellHeight};
}

std::optional<int> BitGridGeometry::bitAt(QPoint point, int rows) const {
    for (int r = 0; r < rows; ++r) {
        // Rows are matched by height first; the bands don't overlap, so once the point's row is
        // found, a miss on its cells ends the search.
        if (point.y() < rowTop(r) || point.y() >= rowTop(r) + kCellHeight) continue;
        for (int c = 0; c < 8; ++c)
            if (cellRect(r, c).contains(point)) return r * 8 + c;
        return std::nullopt;
    }
    return std::nullopt;
}

// The animation runs from 0 to 1 over kAnimationMs, and each step stores the value and schedules a
// repaint.
BitGridView::BitGridView(QWidget* parent) : QWidget(parent), _animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("rawBitGrid"));
    setAccessibleName(QStringLiteral("bits"));
    _animation->setDuration(kAnimationMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _progress = v.toDouble();
        update();
    });
    // As wide as the card leaves it, never narrower than its narrowest cells; as high as its rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(BitGridGeometry::minimumWidth());
    // Sized for zero rows until setRows gives it rows.
    setFixedHeight(BitGridGeometry::height(0));
}

void BitGridView::setRows(const QList<GridRow>& rows, const QString& cornerText, const QStringList& columnTexts,
                          const QString& valText, const QStringList& rowLabels) {
    // The height is reset only when the number of rows changes; new texts alone just repaint.
    const bool resized = rows.size() != _rows.size();
    _rows = rows;
    _corner = cornerText;
    _columns = columnTexts;
    _val = valText;
    _labels = rowLabels;
    if (resized) setFixedHeight(BitGridGeometry::height(int(_rows.size())));
    update();
}

void BitGridView::setSelection(const BitRange& range) {
    // An unchanged range returns early, so the refresh that passes the same range each time never
    // restarts a running fade.
    if (range.start == _range.start && range.length == _range.length) return;
    // The previous look is the last target, so a fade interrupted midway jumps to that target's
    // full look before fading to the new range.
    _previous = _range;
    _range = range;
    // A hidden grid takes the final look at once, because a fade would only run unseen.
    if (isVisible()) {
        _progress = 0;
        _animation->stop();
        _animation->start();
    } else {
        _progress = 1;
    }
    update();
}

double BitGridView::levelOf(int bit) const {
    const double now = _range.selects(bit) ? 1 : 0;
    const double before = _previous.selects(bit) ? 1 : 0;
    // Unchanged cells stay at 0 or 1; at progress 0.4 a newly selected cell is at 0.4 and a newly
    // cleared one at 0.6.
    return before + (now - before) * _progress;
}

QSize BitGridView::sizeHint() const {
    return {BitGridGeometry::minimumWidth(), BitGridGeometry::height(int(_rows.size()))};
}

void BitGridView::paintEvent(QPaintEvent*) {
    using G = BitGridGeometry;
    const G g = bitGeometry();
    const AppTheme& theme = AppTheme::current();
    const ColorScheme& s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QFont heading = theme.font(TextStyle::labelMedium);
    heading.setBold(true);
    p.setFont(heading);
    p.setPen(s.onSurfaceVariant);
    // The heading band spans the whole width just inside the top padding, above row 0.
    const QRect headRow(0, G::kPadding, width(), G::kHeadingHeight);
    p.drawText(QRect(G::kPadding, headRow.top(), G::kLabelWidth, headRow.height()), Qt::AlignCenter, _corner);
    for (int c = 0; c < 8; ++c) {
        // The column headings borrow only the horizontal position of row 0's cells, so they line
        // up with every row below.
        const QRect cell = g.cellRect(0, c);
        p.drawText(QRect(cell.left(), headRow.top(), cell.width(), headRow.height()), Qt::AlignCenter,
                   _columns.value(c));
    }
    const QRect val = g.valRect(0);
    p.drawText(QRect(val.left(), headRow.top(), val.width(), headRow.height()), Qt::AlignCenter, _val);

    const QFont bitFont = theme.font(TextStyle::bodyMedium);
    QFont bitBold = bitFont;
    bitBold.setBold(true);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    mono.setBold(true);
    const QFont labelFont = theme.font(TextStyle::labelMedium);

    for (int r = 0; r < _rows.size(); ++r) {
        const GridRow& row = _rows[r];
        // The divider lies in the gap above each row: for row 0 at 44 − 4 − 1 = 39, just under the
        // heading.
        const int dividerY = G::rowTop(r) - G::kRowGap / 2 - 1;
        p.setPen(QPen(theme.dividerThemeColor, 1));
        p.drawLine(G::kPadding, dividerY, g.valRect(r).right(), dividerY);

        p.setFont(labelFont);
        p.setPen(s.onSurfaceVariant);
        p.drawText(G::labelRect(r), Qt::AlignCenter, _labels.value(r));

        for (int c = 0; c < 8; ++c) {
            const int bit = row.firstBit + c;
            const double level = levelOf(bit);
            // The half-pixel inset keeps the antialiased outline inside the cell; the pen widens
            // from 1 to 2 as the cell fills.
            const QRectF cell = QRectF(g.cellRect(r, c)).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setBrush(mix(s.surfaceContainerHighest, s.primary, level));
            p.setPen(QPen(mix(s.outlineVariant, s.primary, level), 1 + level));
            p.drawRoundedRect(cell, 6, 6);
            // The digit turns bold halfway through the fade, at the same level for every cell.
            p.setFont(level >= 0.5 ? bitBold : bitFont);
            p.setPen(mix(s.onSurface, s.onPrimary, level));
            p.drawText(cell, Qt::AlignCenter, row.bits[c] ? QStringLiteral("1") : QStringLiteral("0"));
        }
        p.setFont(mono);
        p.setPen(s.primary);
        p.drawText(g.valRect(r), Qt::AlignCenter, row.pair);
    }
}

void BitGridView::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release counts, and a release outside every bit cell emits nothing.
    if (event->button() != Qt::LeftButton) return;
    if (const std::optional<int> bit = bitGeometry().bitAt(event->position().toPoint(), int(_rows.size())))
        emit bitTapped(*bit);
}

}  // namespace morvel
