/*
 * Builds a catalogue table screen from four pieces: a QTableView over CatalogueTableModel, a
 * header whose first section holds a select-all check box, a delegate that caches laid-out cell
 * text, and the done and back buttons. A click or Space on a row goes through the model's toggle
 * to setTick. setTick hands the tick to the page's action or sets the row directly, then repaints
 * the header. A click on the header's first section goes to selectAll. The ticks live only in the
 * page's proxies list, which the model reads by pointer, so every change is followed by a model
 * reload or a header repaint. The page's remembered scroll position is written on every scroll and
 * restored after the first refresh.
 */
#include "CatalogueTableView.h"

#include "kit/Glyphs.h"

#include "state/Data.h"
#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "kit/Buttons.h"
#include "kit/TableHeader.h"
#include "sensors/SensorsButtons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace morvel {

namespace {

// Fixed height of every row and of the header, so the header's box sits at the same height as the
// rows' boxes.
constexpr int kRowHeight = 40;

// Space keys tick the current row as a click does.
class CatalogueTable : public QTableView {
public:
    using QTableView::QTableView;
    // Set by the view to the model's toggle. If it is empty, Space is still swallowed but does
    // nothing.
    std::function<void(int)> onToggle;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Acts only when there is a current cell; any other key, or Space with no current cell,
        // gets QTableView's own handling.
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && currentIndex().isValid()) {
            if (onToggle) onToggle(currentIndex().row());
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

// Paints a catalogue cell. The style draws the background, the hover and the check box; the text
// is laid out once per row change and column width (the layout of every paint was most of the
// table's time) and drawn where the style would draw it.
class CatalogueDelegate : public QStyledItemDelegate {
public:
    explicit CatalogueDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), _view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The text is kept aside and taken out of the option, so the style draws the background,
        // hover and check box but no text of its own.
        const QString text = opt.text;
        const QWidget* widget = _view;
        QStyle* style = widget->style();
        // The text rectangle is taken while the option still carries its text, so the space for
        // the check box is already left out of it.
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        opt.text.clear();
        opt.features &= ~QStyleOptionViewItem::HasDisplay;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, widget);
        // Cells without text end after the style's drawing, so the cache never holds an empty
        // text.
        if (text.isEmpty()) return;
        const int margin = cellTextMargin(widget);
        const QRect place = textRect.adjusted(margin, 0, -margin, 0);
        // Returns the cached layout when the width, text and font all match the last paint of this
        // cell.
        const QStaticText& laid = layout(index, text, opt.font, place.width());
        const QSizeF size = laid.size();
        // The height is rounded up so the aligned box is never shorter than the text, e.g. 19.2
        // becomes 20.
        const QRect aligned = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                                  QSize(int(size.width()), int(std::ceil(size.height()))), place);
        p->save();
        // Disabled cells take the disabled colour group, and selected cells take the
        // highlighted-text colour.
        const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        p->setPen(
            opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        p->setFont(opt.font);
        // Clipping to the inset place keeps the text off the margins.
        p->setClipRect(place);
        p->drawStaticText(aligned.topLeft(), laid);
        p->restore();
    }

    // Drops every cached layout. It is connected to modelReset, because after a reset a (row,
    // column) key may belong to a different entry.
    void forget() { _cells.clear(); }

private:
    // One cached layout with the inputs it was made from; a change in any input makes a new
    // layout.
    struct Cell {
        QString source;
        int width = -1;
        QFont font;
        QStaticText text;
    };

    // A new entry has an empty source, and paint never passes an empty text, so the first use of
    // an entry always makes a layout.
    const QStaticText& layout(const QModelIndex& index, const QString& text, const QFont& font, int width) const {
        Cell& c = _cells[qMakePair(index.row(), index.column())];
        if (c.width != width || c.source != text || c.font != font) {
            c.source = text;
            c.width = width;
            c.font = font;
            // The text is cut to the width with an ellipsis at the right, then prepared once so
            // later paints only draw it.
            QStaticText laid(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), font);
            c.text = laid;
        }
        return c.text;
    }

    QAbstractItemView* _view;
    // Declared mutable because paint is const. Keyed by (row, column), it grows with each cell
    // painted and is emptied only by forget().
    mutable QHash<QPair<int, int>, Cell> _cells;
};

}  // namespace

CatalogueHeader::CatalogueHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("catalogueHeader"));
    setSectionsClickable(true);
    setHighlightSections(false);
    // The titles start where the cells' texts do.
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Builds the style option of a checkable first-column cell over the header section, so the style
// works out the same check box and text rectangles as it does for the rows.
QStyleOptionViewItem CatalogueHeader::firstCellOption(const QRect& section) const {
    QStyleOptionViewItem opt;
    // Takes font, palette and state from the table when the header has a parent, so the metrics
    // match the cells.
    opt.initFrom(parentWidget() ? parentWidget() : this);
    opt.rect = section;
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Any non-empty text makes the style keep a text area; this text is never drawn.
    opt.text = QStringLiteral("X");
    return opt;
}

QRect CatalogueHeader::indicatorRect(const QRect& section) const {
    // Where the rows draw their check boxes in the same column.
    const QStyleOptionViewItem opt = firstCellOption(section);
    const QWidget* view = parentWidget() ? parentWidget() : this;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
    // The box is at least 16 pixels square and centred in the section: for a section from y 0 to
    // 39, center().y() is 19, so the box's top is 19 - 8 = 11.
    const int side = std::max(box.width(), 16);
    return QRect(box.left(), section.center().y() - side / 2, side, side);
}

void CatalogueHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // Other sections, and a header without a model, are painted the default way.
    if (logicalIndex != int(CatalogueColumn::ipsName) || !model()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader opt;
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // The section background is drawn first, over the whole section, without a label.
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    const QRect indicator = indicatorRect(rect);
    // The title starts where the rows' texts start after their check boxes.
    const QStyleOptionViewItem cell = firstCellOption(rect);
    const QWidget* view = parentWidget() ? parentWidget() : this;
    // The title starts after whichever is further right, the box's right edge or the style's text
    // rectangle, plus the cell margin.
    const int textLeft = std::max(indicator.right() + 1,
                                  view->style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, view).left()) +
                         cellTextMargin(view);
    QStyleOptionHeader label = opt;
    // Only the label's left edge moves; the background already covers the full section.
    label.rect = rect.adjusted(textLeft - rect.left(), 0, 0, 0);
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);

    QStyleOptionButton box;
    box.rect = indicator;
    box.state = QStyle::State_Enabled;
    // The box state is read back from the model's header check state, so it shows none, some or
    // all.
    switch (model()->headerData(logicalIndex, Qt::Horizontal, Qt::CheckStateRole).toInt()) {
    case Qt::Checked:
        box.state |= QStyle::State_On;
        break;
    case Qt::PartiallyChecked:
        box.state |= QStyle::State_NoChange;
        break;
    default:
        box.state |= QStyle::State_Off;
        break;
    }
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
}

void CatalogueHeader::mousePressEvent(QMouseEvent* event) {
    // A left press anywhere on the first section asks for select-all and is accepted, so
    // QHeaderView does not handle it as well; other presses keep the default behaviour.
    if (logicalIndexAt(event->position().toPoint()) == int(CatalogueColumn::ipsName) &&
        event->button() == Qt::LeftButton) {
        if (_onSelectAll) _onSelectAll();
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

CatalogueTableView::CatalogueTableView(const QString& name, Data& data, Options options, QWidget* parent)
    : Screen(parent), _data(data), _options(std::move(options)) {
    // proxies must be set: the model, selectAll and setTick all dereference it.
    Q_ASSERT(_options.proxies);
    setObjectName(name + QStringLiteral("TableView"));

    auto* table = new CatalogueTable(this);
    _table = table;
    _table->setObjectName(name + QStringLiteral("Table"));
    _table->setAccessibleName(name);
    _model = new CatalogueTableModel(
        _options.proxies, _data.locale, [this](int row, bool tick) { setTick(row, tick); }, this);
    _header = new CatalogueHeader(_table);
    _header->setOnSelectAll([this] { selectAll(); });
    _table->setHorizontalHeader(_header);
    _table->setModel(_model);
    auto* delegate = new CatalogueDelegate(_table);
    _table->setItemDelegate(delegate);
    // A reset may put other entries under the same row numbers, so the delegate's per-cell cache
    // is cleared along with it.
    connect(_model, &QAbstractItemModel::modelReset, delegate, &CatalogueDelegate::forget);
    _table->verticalHeader()->hide();
    _table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    _table->setShowGrid(false);
    _table->setWordWrap(false);
    // No selection and no editing: a click only toggles, and a row never takes the selected look.
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _table->setFont(AppTheme::current().font(TextStyle::bodyLarge));
    _header->setFixedHeight(kRowHeight);
    _header->setSectionResizeMode(QHeaderView::Stretch);
    alignHeaderWithCells(_table);
    // Space and a click both end in the model's toggle, so each one flips a row once.
    table->onToggle = [this](int row) { _model->toggle(row); };
    connect(_table, &QTableView::clicked, this, [this](const QModelIndex& index) { _model->toggle(index.row()); });
    if (_options.scrollPosition) {
        int* remembered = _options.scrollPosition;
        // Every scroll writes the value to the page's int, which must therefore outlive this view.
        connect(_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [remembered](int v) { *remembered = v; });
    }

    _done = sensorsui::roundButton(
        name + QStringLiteral("Done"), glyph::check,
        [this] {
            if (_options.actions.onAddSelected) _options.actions.onAddSelected();
        },
        this);
    _back = sensorsui::roundButton(
        name + QStringLiteral("Back"), glyph::arrowBack,
        [this] {
            if (_options.actions.onBack) _options.actions.onBack();
        },
        this);

    sensorsui::layOutView(this, _table, {_done, _back});
    refresh();
    // Restored once the rows and texts have been loaded by refresh().
    if (_options.scrollPosition) _table->verticalScrollBar()->setValue(*_options.scrollPosition);
}

void CatalogueTableView::refresh() {
    const AppLocalizations& t = AppLocalizations::forLanguage(_data.locale);
    _done->setAccessibleName(t.addSensorLabel());
    _back->setAccessibleName(t.backButton());
    // setLanguage reloads only when the language changed. The reload that follows covers rows that
    // changed under the same language.
    _model->setLanguage(_data.locale);
    _model->reload();
    // The header's box is drawn from headerData, so its viewport is repainted to pick up the new
    // tick state.
    _header->viewport()->update();
}

QSize CatalogueTableView::sizeHint() const {
    // The fixed size is used only when both dimensions are positive; otherwise QWidget's hint is
    // used.
    if (_options.width > 0 && _options.height > 0) return {_options.width, _options.height};
    return QWidget::sizeHint();
}

void CatalogueTableView::selectAll() {
    // selectAllTick decides from all rows whether this click ticks every row or unticks every row.
    const bool tick = selectAllTick(*_options.proxies);
    if (_options.actions.onSelectAll) {
        _options.actions.onSelectAll(tick);
    } else {
        // Without an action, every row is set directly.
        for (ProxieSensor& row : *_options.proxies) row.isChecked = tick;
    }
    // The model is reloaded in both cases, so the cells and the header box show the result.
    _model->reload();
    _header->viewport()->update();
}

// Called from the model's setData, which reloads right after this, so only the header repaint is
// needed here. The range check applies only when no action is set.
void CatalogueTableView::setTick(int row, bool tick) {
    if (_options.actions.onSelectChanged) {
        _options.actions.onSelectChanged(row, tick);
    } else if (row >= 0 && row < _options.proxies->size()) {
        (*_options.proxies)[row].isChecked = tick;
    }
    _header->viewport()->update();
}

}  // namespace morvel
