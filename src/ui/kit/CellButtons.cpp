/*
 * Paints a row of round glyph buttons into item-view cells and turns mouse and key events into
 * clicked signals. The delegate filters the view's viewport for hover, press, release and leave,
 * and the view itself for key presses. It keeps three persistent cell-and-button pairs: hover,
 * press and keyboard focus. The layout has one source, rectsIn, which both paint and the hit test
 * buttonAt use, so what is drawn and what is clickable stay in step. Each state change repaints
 * only the cells it touches, through updateCell.
 */
#include "CellButtons.h"

#include "AppTheme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <algorithm>

namespace morvel {

CellButtonsDelegate::CellButtonsDelegate(QAbstractItemView* view, QList<Button> buttons, Look look)
    : QStyledItemDelegate(view), _view(view), _buttons(std::move(buttons)), _look(std::move(look)) {
    // Without mouse tracking the viewport gets MouseMove only while a mouse button is held, so
    // hover and the hand cursor would not follow the pointer.
    view->setMouseTracking(true);
    // Mouse events arrive at the viewport and key events at the view itself, so the delegate
    // filters both.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
}

int CellButtonsDelegate::buttonCount(const QModelIndex& index) const {
    if (!index.isValid()) return 0;
    // A cell shows as many buttons as it has names, capped at the configured buttons, so an extra
    // name never indexes past _buttons; three names with two buttons give 2.
    return int(std::min<qsizetype>(index.data(ButtonsRole).toStringList().size(), _buttons.size()));
}

QString CellButtonsDelegate::textOf(const QModelIndex& index) const {
    // In centred mode the cell's text is neither drawn nor given room.
    return _look.centred ? QString() : index.data(Qt::DisplayRole).toString();
}

// The part of the cell that a widget in it would take: the cell less the padding and borders that
// the style gives an item.
static QRect contentRect(const QRect& cell, const QStyleOptionViewItem& option) {
    QStyleOptionViewItem opt(option);
    opt.rect = cell;
    opt.text.clear();
    opt.showDecorationSelected = true;
    // The view's own style is asked when there is one, so the padding matches how the view draws
    // its items.
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
}

QList<QRect> CellButtonsDelegate::rectsIn(const QRect& cellRect, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const QRect cell = contentRect(cellRect, option);
    QList<QRect> rects;
    const int count = buttonCount(index);
    if (count == 0) return rects;
    const int side = _look.side;
    // The buttons are centred vertically in the content; a content 30 high with side 40 puts top 5
    // above it, and paint clips to the cell.
    const int top = cell.top() + (cell.height() - side) / 2;
    int left = 0;
    if (_look.centred) {
        // Two buttons of side 40 with spacing 4 span 84; in a content 200 wide they start 58 from
        // its left.
        const int width = count * side + (count - 1) * _look.spacing;
        left = cell.left() + (cell.width() - width) / 2;
    } else {
        const QString text = textOf(index);
        // The width a label of the text would take.
        const int textWidth = text.isEmpty()
                                  ? 0
                                  : QFontMetrics(option.font)
                                        .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, cell.height()),
                                                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text)
                                        .width();
        // The buttons follow the margin, the measured text and one spacing; with no text they sit
        // right after the margin.
        left = cell.left() + _look.margin + textWidth + (text.isEmpty() ? 0 : _look.spacing);
    }
    for (int i = 0; i < count; ++i) {
        rects << QRect(left, top, side, side);
        left += side + _look.spacing;
    }
    return rects;
}

QList<QRect> CellButtonsDelegate::buttonRects(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    QStyleOptionViewItem option;
    // The option is built as the view would build it for painting, so hit tests use the same font,
    // text and rectangle as paint.
    option.initFrom(_view);
    option.widget = _view;
    option.font = _view->font();
    option.rect = _view->visualRect(index);
    initStyleOption(&option, index);
    return rectsIn(_view->visualRect(index), option, index);
}

int CellButtonsDelegate::buttonAt(const QModelIndex& index, const QPoint& viewportPoint) const {
    const QList<QRect> rects = buttonRects(index);
    for (int i = 0; i < rects.size(); ++i) {
        // The circle, not its square: a click in a corner falls beside the button.
        const QPoint d = viewportPoint - rects[i].center();
        const double r = rects[i].width() / 2.0;
        // Squared distances are taken in double; with side 40 the radius is 20, so a point 18
        // right of and 18 below the centre (648 > 400) misses.
        if (double(d.x()) * d.x() + double(d.y()) * d.y() <= r * r) return i;
    }
    // Also -1 for an invalid index or a cell without buttons, since buttonRects is then empty.
    return -1;
}

void CellButtonsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int count = buttonCount(index);
    // A cell without buttons that is not centred is drawn as the default delegate draws it;
    // centred cells always take this path so their text stays hidden.
    if (count == 0 && !_look.centred) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's panel (background, border) as any cell, without its text or focus frame.
    QStyleOptionViewItem panel(option);
    initStyleOption(&panel, index);
    const QString text = panel.text;
    panel.text.clear();
    panel.state &= ~QStyle::State_HasFocus;
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, option.widget);

    painter->save();
    // Clipping keeps circles and glyphs that overflow a short cell from painting into its
    // neighbours.
    painter->setClipRect(option.rect);
    if (!_look.centred && !text.isEmpty()) {
        painter->setFont(panel.font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        const QRect content = contentRect(option.rect, panel);
        const QRect textRect(content.left() + _look.margin, content.top(), content.width() - _look.margin,
                             content.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // The same layout as the hit test, with the option initialised for this index.
    const QList<QRect> rects = rectsIn(option.rect, panel, index);
    // Keyboard focus is shown only while the view has the focus and this is its current cell.
    const bool focused = _view->hasFocus() && index == _view->currentIndex();
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF circle(rects[i]);
        // A button looks pressed only while the pointer is still over the button it was pressed
        // on; sliding off shows it plain, as a release there would not click.
        const bool down = _pressIndex == index && _pressButton == i && _hoverIndex == index && _hoverButton == i;
        // A current cell the keyboard or a press has not yet reached shows its first button as
        // focused, the same reset the key handler makes.
        const int focusButton = _focusIndex == index ? _focusButton : 0;
        const bool hover = (_hoverIndex == index && _hoverButton == i) || (focused && focusButton == i);
        if (down || hover) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(down ? _look.pressed : _look.hover);
            painter->drawEllipse(circle);
        }
        painter->setPen(_look.color);
        painter->setFont(AppTheme::face(FontFace::icons, _buttons[i].iconSize));
        painter->drawText(circle, Qt::AlignCenter, QString::fromUcs4(&_buttons[i].glyph, 1));
    }
    painter->restore();
}

bool CellButtonsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event && event->type() == QEvent::ToolTip) {
        const int button = buttonAt(index, event->pos());
        if (button >= 0) {
            // The tooltip is the button's name from ButtonsRole; returning true keeps the cell's
            // own tooltip from replacing it.
            QToolTip::showText(event->globalPos(), index.data(ButtonsRole).toStringList().value(button), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void CellButtonsDelegate::updateCell(const QModelIndex& index) {
    // Only the cell's rectangle is repainted; an invalid index, as for a cleared state, repaints
    // nothing.
    if (index.isValid()) _view->viewport()->update(_view->visualRect(index));
}

void CellButtonsDelegate::setHover(const QModelIndex& index, int button) {
    // Moves within the same button, the common case on MouseMove, cause no repaint.
    if (_hoverIndex == index && _hoverButton == button) return;
    updateCell(_hoverIndex);
    // Off any button the stored index is invalid, so _hoverIndex is valid only while the pointer
    // is over a button.
    _hoverIndex = button >= 0 ? QPersistentModelIndex(index) : QPersistentModelIndex();
    _hoverButton = button;
    updateCell(_hoverIndex);
    if (button >= 0)
        _view->viewport()->setCursor(Qt::PointingHandCursor);
    else
        _view->viewport()->unsetCursor();
}

bool CellButtonsDelegate::eventFilter(QObject* watched, QEvent* event) {
    // While the view is torn down, its widget part deletes its children, and one that goes from
    // under the pointer sends the viewport a leave: the view is then a view no more, and nothing
    // of it may be asked.
    if (!qobject_cast<QAbstractItemView*>(static_cast<QObject*>(_view))) return false;
    if (watched == _view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = _view->indexAt(pos);
            setHover(index, buttonAt(index, pos));
            break;
        }
        case QEvent::Leave:
            setHover({}, -1);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Only the left button presses a cell button; other buttons go to the view untouched.
            if (mouse->button() != Qt::LeftButton) break;
            const QPoint pos = mouse->position().toPoint();
            const QModelIndex index = _view->indexAt(pos);
            const int button = buttonAt(index, pos);
            setHover(index, button);
            // A press outside a button clears any earlier press, so the following release cannot
            // click.
            _pressIndex = button >= 0 ? QPersistentModelIndex(index) : QPersistentModelIndex();
            _pressButton = button;
            if (button >= 0) {
                // Pressing a button also gives it the keyboard focus, so the arrow keys continue
                // from it.
                _focusIndex = index;
                _focusButton = button;
            }
            updateCell(index);
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || _pressButton < 0) break;
            const QPoint pos = mouse->position().toPoint();
            const QModelIndex index = _view->indexAt(pos);
            const int button = buttonAt(index, pos);
            // The press is cleared and its cell repainted before clicked is emitted, so the button
            // never stays drawn pressed, whatever the receiver does.
            const QPersistentModelIndex pressed = _pressIndex;
            const int pressedButton = _pressButton;
            _pressIndex = QPersistentModelIndex();
            _pressButton = -1;
            updateCell(pressed);
            // A click needs the release on the same cell and button as the press; a release
            // anywhere else cancels it.
            if (button >= 0 && pressed == index && pressedButton == button) {
                const QPointer<CellButtonsDelegate> self(this);
                emit clicked(index, button);
                // A receiver of clicked may delete the delegate; the QPointer notices this and the
                // release is consumed.
                if (!self) return true;
            }
            break;
        }
        default:
            break;
        }
        // Apart from that one release, mouse events pass on, so the view still selects the cell
        // and makes it current as usual.
        return false;
    }
    if (watched == _view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = _view->currentIndex();
        const int count = buttonCount(current);
        // Only plain keys (the keypad modifier allowed) are handled; cells without buttons, and
        // keys with Shift or Ctrl, are left to the view.
        if (count == 0 || key->modifiers() & ~Qt::KeypadModifier) return false;
        if (_focusIndex != current) {
            // A newly current cell starts with the focus on its first button.
            _focusIndex = current;
            _focusButton = 0;
        }
        // Clamping keeps a stale focus valid when the cell now shows fewer buttons: focus 2 with 2
        // buttons becomes 1.
        _focusButton = std::clamp(_focusButton, 0, count - 1);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The key is consumed, so the view does not act on it as well.
            emit clicked(current, _focusButton);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int next = _focusButton + (key->key() == Qt::Key_Right ? 1 : -1);
            // At either end the key is not consumed and the view moves to the neighbouring cell;
            // with 2 buttons and focus on 1, Right gives 2 and passes the key on.
            if (next < 0 || next >= count) return false;
            _focusButton = next;
            updateCell(current);
            return true;
        }
        default:
            return false;
        }
    }
    return false;
}

}  // namespace morvel
