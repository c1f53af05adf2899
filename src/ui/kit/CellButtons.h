#pragma once
// Round glyph buttons painted inside the cells of a table, in place of one widget per row. The
// model says which buttons a cell shows (CellButtonsDelegate::ButtonsRole: the buttons' names, in
// order, one per button; none for a cell without buttons); the delegate paints them after the
// cell's text (or centred in the cell), hit-tests the mouse on the view's viewport, and on a click
// inside a button, or Enter/Space on the current cell, emits clicked(index, button). A cell with
// several buttons moves its keyboard focus between them with Left and Right. Hover, press and
// keyboard focus have the look of a GlyphButton; the names are the buttons' tooltips.

#include <QColor>
#include <QList>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace morvel {

class CellButtonsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // QStringList: the names of the buttons the cell shows.
    static constexpr int ButtonsRole = Qt::UserRole + 0x4200;

    struct Button {
        char32_t glyph = 0;
        int iconSize = 22;
    };
    struct Look {
        int side = 40;         // each button's circle
        int spacing = 4;       // between the text and the buttons, and between buttons
        int margin = 4;        // before the text
        bool centred = false;  // the buttons alone, centred in the cell (no text drawn)
        QColor color;          // the glyph
        QColor hover;          // the circle under the mouse or with keyboard focus
        QColor pressed;        // the circle while pressed
    };

    CellButtonsDelegate(QAbstractItemView* view, QList<Button> buttons, Look look);

    // The buttons' rectangles of a cell, in the viewport's coordinates (none when not shown).
    QList<QRect> buttonRects(const QModelIndex& index) const;
    // The button at a point of the viewport in the cell, or -1.
    int buttonAt(const QModelIndex& index, const QPoint& viewportPoint) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void clicked(const QModelIndex& index, int button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QRect> rectsIn(const QRect& cell, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QString textOf(const QModelIndex& index) const;
    int buttonCount(const QModelIndex& index) const;
    void setHover(const QModelIndex& index, int button);
    void updateCell(const QModelIndex& index);

    QAbstractItemView* _view;
    QList<Button> _buttons;
    Look _look;
    QPersistentModelIndex _hoverIndex;
    int _hoverButton = -1;
    QPersistentModelIndex _pressIndex;
    int _pressButton = -1;
    QPersistentModelIndex _focusIndex;
    int _focusButton = 0;
};

}  // namespace morvel
