/*
 * Shows the sensors of the selected device as a table, with ticks, per-row edit and delete, a
 * search field and a batch delete. SensorListModel holds the rows and a SensorSelection keyed by
 * sensor record. SensorListTable turns clicks and Space into ticks or edit and delete requests,
 * and fades row backgrounds on hover and tick. SensorListDelegate paints the cells from caches
 * keyed by record. SensorsMainListView lays out a separate header with a tri-state box, a stack
 * switching between the table and an empty state, and a toolbar. refresh() pulls rows from the
 * options callback, and every selection change updates the header box and the delete button.
 */
#include "SensorsMainListView.h"

#include "SensorListAccessible.h"

#include "state/Data.h"
#include "SensorsButtons.h"
#include "kit/GlyphLabel.h"
#include "kit/Buttons.h"
#include "kit/Dialogs.h"
#include "kit/InputFields.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>
#include <QStyleOptionButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <map>

namespace morvel {

namespace {

// The text a column of the row shows; none for the check, edit and delete columns.
const QString* cellText(const DeviceSensorRow& row, int column) {
    // Returns pointers into the row, so nothing is copied; callers use nullptr to tell the check,
    // edit and delete columns from the text columns.
    switch (column) {
    case colPosition:
        return &row.position;
    case colIps:
        return &row.ipsName;
    case colSensor:
        return &row.sensorName;
    case colMode:
        return &row.mode;
    case colValue:
        return &row.value;
    default:
        return nullptr;
    }
}

// What names a row for a reader: its IPS name, or the sensor's name when it has none.
const QString& rowName(const DeviceSensorRow& row) { return row.ipsName.isEmpty() ? row.sensorName : row.ipsName; }

// Code points of the icon font, drawn one at a time through glyphText.
constexpr char32_t kEditGlyph = 0xe3c9;
constexpr char32_t kDeleteGlyph = 0xe872;
constexpr char32_t kDeleteForeverGlyph = 0xe92b;
constexpr char32_t kSearchGlyph = 0xe8b6;
constexpr char32_t kRefreshGlyph = 0xe5d5;
constexpr char32_t kAddGlyph = 0xe145;
constexpr char32_t kArrowDownGlyph = 0xe5db;
constexpr char32_t kSensorsOffGlyph = 0xe51f;

// fromUcs4 takes a whole 32-bit code point, so points beyond 16 bits become the right surrogate
// pair.
QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// Interpolates each channel linearly and rounds half up. t = 0 gives a and t = 1 gives b; at t =
// 0.5, a red of 100 going to 201 gives int(100 + 50.5 + 0.5) = 151.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

// Read from the current theme at each call, so it follows theme changes.
QColor errorColour() { return AppStatusColors::of(&AppTheme::current()).error; }

// Paints the list's cells: the row's background, a divider under it, the check box, the texts
// and the two action glyphs. What does not change from one paint to the next is made once: the
// fonts, colours, check box pictures and glyphs when the view refreshes (restyle()), and each
// cell's elided, laid-out text when its row or its column's width changes.
class SensorListDelegate : public QStyledItemDelegate {
public:
    // restyle runs before the first paint, so the fonts, colours and glyphs are ready.
    explicit SensorListDelegate(SensorListTable* table) : QStyledItemDelegate(table), _table(table) {
        restyle();
        // A cell is made again when its text or width changes; records that left the list are
        // forgotten once they are many.
        connect(table->model(), &QAbstractItemModel::modelReset, this, [this] {
            // With 10 rows, for example, the cell cache is emptied once it holds more than 84
            // records.
            if (_cells.size() > 2 * _table->model()->rowCount() + 64) _cells.clear();
        });
    }

    // Takes the theme's fonts and colours again when they changed since the last time.
    void restyleIfChanged() {
        // Only the surface, primary and on-surface colours and the body font are compared; a
        // change to the divider, outline or error colour alone does not cause a restyle here.
        const AppTheme& theme = AppTheme::current();
        if (theme.scheme.surface != _surface || theme.scheme.primary != _primary ||
            theme.scheme.onSurface != _onSurface || theme.font(TextStyle::bodyMedium) != _textFont)
            restyle();
    }

    // All three caches are emptied because each depends on what was just read: the check boxes on
    // the style, the blends on the surface, the cells on the font.
    void restyle() {
        const AppTheme& theme = AppTheme::current();
        _textFont = theme.font(TextStyle::bodyMedium);
        _iconFont = AppTheme::face(FontFace::icons, 20);
        _surface = theme.scheme.surface;
        _divider = theme.dividerThemeColor;
        _onSurface = theme.scheme.onSurface;
        _primary = theme.scheme.primary;
        _outline = theme.scheme.outline;
        _error = errorColour();
        _edit = staticText(glyphText(kEditGlyph), _iconFont);
        _delete = staticText(glyphText(kDeleteGlyph), _iconFont);
        _boxes.clear();
        _blends.clear();
        _cells.clear();
    }

    // The background and the divider are drawn for every column. The cell then gets either a check
    // box, an action glyph or laid-out text, depending on its column.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        const QRect& r = option.rect;
        p->save();
        // The row's colour over the surface, blended once: one opaque fill a cell.
        p->fillRect(r, overSurface(_table->rowBackground(row)));
        // A one-pixel line on the last pixel row of the cell, drawn over the background.
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), _divider);
        const int column = index.column();
        const DeviceSensorRow& data = _table->listModel()->rows()[row];
        if (column == colCheck) {
            const bool ticked = _table->listModel()->selection().isTicked(data.sensor);
            const QPixmap& box = checkBox(ticked, p->device()->devicePixelRatioF());
            // Offsetting the centre by half of 18 puts the 18×18 box in the middle of the cell.
            p->drawPixmap(r.center() - QPoint(9, 9), box);
        } else if (column == colEdit || column == colDelete) {
            // Delete always uses the error colour. Edit uses primary for a known record and
            // outline otherwise; the model disables an unknown record's edit cell.
            const QColor& colour = column == colDelete ? _error : data.known ? _primary : _outline;
            const QStaticText& glyph = column == colEdit ? _edit : _delete;
            p->setPen(colour);
            p->setFont(_iconFont);
            const QSizeF size = glyph.size();
            p->drawStaticText(
                QPointF(r.left() + (r.width() - size.width()) / 2, r.top() + (r.height() - size.height()) / 2), glyph);
        } else {
            // A duplicate IPS name is drawn in the error colour, matching the ForegroundRole and
            // the tooltip the model gives that cell.
            p->setPen(column == colIps && data.duplicateName ? _error : _onSurface);
            p->setFont(_textFont);
            // The 6 px either side is the padding applyColumns counts as 12 and the header labels
            // keep as content margins.
            const QRect text = r.adjusted(6, 0, -6, 0);
            const QStaticText& laid = cell(data, column, text.width());
            p->drawStaticText(QPointF(text.left(), text.top() + (text.height() - laid.size().height()) / 2), laid);
        }
        p->restore();
    }

    // Ticks are the table's own business (it reads Shift at the click); the default check-box
    // handling would tick a second time.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        // Returning false consumes nothing, so the delegate never calls setData; only the table's
        // own handlers tick.
        return false;
    }

private:
    // The text and the width the layout was made for; the width starts at -1, so the first use
    // always builds the text.
    struct Cell {
        QString source;
        int width = -1;
        QStaticText text;
    };

    static QStaticText staticText(const QString& text, const QFont& font) {
        QStaticText out(text);
        out.setTextFormat(Qt::PlainText);
        out.setPerformanceHint(QStaticText::AggressiveCaching);
        out.prepare(QTransform(), font);
        return out;
    }

    // For the non-text columns this falls back to the row's value, although cell() is only reached
    // for text columns.
    static const QString& cellSource(const DeviceSensorRow& row, int column) {
        const QString* text = cellText(row, column);
        return text ? *text : row.value;
    }

    // The cell's text elided to the width and laid out, made again only when either changed.
    const QStaticText& cell(const DeviceSensorRow& row, int column, int width) const {
        // operator[] creates the record's entry on first use. The slot is column − colPosition,
        // which relies on the five text columns following colPosition in order.
        Cell& c = _cells[row.sensor.get()][column - colPosition];
        const QString& source = cellSource(row, column);
        if (c.width != width || c.source != source) {
            c.source = source;
            c.width = width;
            // A text too long for one line takes two where they fit in the row; past that it is cut.
            // The mode column is made wide enough for its labels on one line while the sensor
            // column has room to give.
            const QStringList lines = QFontMetrics(_textFont).horizontalAdvance(source) > width
                                          ? wrappedCellLines(source, _textFont, width, 2)
                                          : QStringList();
            // wrappedCellLines returns nothing unless the text fits in two lines, so a longer
            // text, or one that wraps to a single line, is elided on one line. Two lines are
            // joined with a line separator, which QStaticText lays out as two lines.
            c.text = staticText(lines.size() > 1 ? lines.join(QChar::LineSeparator)
                                                 : QFontMetrics(_textFont).elidedText(source, Qt::ElideRight, width),
                                _textFont);
        }
        return c.text;
    }

    // The colour a fill of `c` over the surface leaves, as the painter blends it.
    QColor overSurface(const QColor& c) const {
        // An invalid colour, which rowBackground returns for a row out of range, becomes the plain
        // surface; an opaque colour needs no blending.
        if (c.alpha() == 255 || !c.isValid()) return c.isValid() ? c : _surface;
        const QRgb key = c.rgba();
        if (const auto it = _blends.constFind(key); it != _blends.constEnd()) return *it;
        // A translucent colour is blended by really painting it over a 1×1 surface-filled pixel,
        // so the result matches the painter's own blending.
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(_surface);
        QPainter painter(&pixel);
        painter.fillRect(QRect(0, 0, 1, 1), c);
        painter.end();
        // Fades pass through many colours; only the recent ones are worth keeping.
        if (_blends.size() > 256) _blends.clear();
        // The cache is keyed by the source colour only; restyle empties it when the surface
        // changes.
        return *_blends.insert(key, QColor::fromRgba(pixel.pixel(0, 0)));
    }

    // The check box as the style draws it, painted once for each state and pixel ratio.
    const QPixmap& checkBox(bool ticked, qreal ratio) const {
        // Keyed by tick state and device pixel ratio, so a window on a screen with another ratio
        // gets its own sharp box.
        const auto key = std::make_pair(ticked, ratio);
        auto it = _boxes.find(key);
        if (it != _boxes.end()) return it->second;
        // The pixmap holds ratio × 18 device pixels but reports 18 logical pixels through its
        // pixel ratio.
        QPixmap box(QSize(18, 18) * ratio);
        box.setDevicePixelRatio(ratio);
        box.fill(Qt::transparent);
        QPainter painter(&box);
        QStyleOptionButton opt;
        opt.rect = QRect(0, 0, 18, 18);
        opt.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
        _table->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &painter, _table);
        painter.end();
        // std::map keeps references stable when entries are added, so the returned reference stays
        // valid until restyle empties the map.
        return _boxes.emplace(key, std::move(box)).first->second;
    }

    SensorListTable* _table;
    QFont _textFont;
    QFont _iconFont;
    QColor _surface, _divider, _onSurface, _primary, _outline, _error;
    QStaticText _edit;
    QStaticText _delete;
    // The caches are mutable because they are filled from the const paint().
    mutable std::map<std::pair<bool, qreal>, QPixmap> _boxes;
    mutable QHash<QRgb, QColor> _blends;
    // Five cells per record, one for each text column.
    mutable QHash<const TrackerSensors*, std::array<Cell, 5>> _cells;
};

}  // namespace

// Returns the trimmed lines of a word-wrapped layout, or an empty list when the width is not
// positive or the text does not fit.
QStringList wrappedCellLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (width <= 0) return {};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The check runs as each new line is created. With maxLines = 2, the third line finds two
        // lines already kept and the whole result becomes empty; a single word wider than `width`
        // also empties it.
        if (lines.size() == maxLines || line.naturalTextWidth() > width) {
            layout.endLayout();
            return {};
        }
        // The line's span is taken from the source text, with trailing spaces trimmed.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The check (44), position (46), IPS (100), edit and delete (43 each) columns are fixed, 276 in
// all; the rest is shared out. Value takes a fifth of it. Mode takes what it needs, but at least
// as much as value and at most half of what value leaves. Sensor gets the remainder.
std::array<int, colCount> sensorListColumnWidths(int width, int modeNeeded) {
    // Below 276 px, the sensor, mode and value columns all get zero width.
    const int rest = std::max(0, width - 44 - 46 - 100 - 86);
    const int share = rest / 5;
    // Worked example: width 776 gives rest = 500 and share = 100. With modeNeeded = 130, min(130,
    // 200) = 130, and max(100, 130) = 130, so sensor gets 270 and the widths add up to 776 again.
    const int mode = std::max(share, std::min(modeNeeded, (rest - share) / 2));
    return {44, 46, 100, rest - share - mode, mode, share, 43, 43};
}

// ---------------------------------------------------------------------------------------------

SensorListModel::SensorListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The records in row order; this is the `rows` list that every SensorSelection call receives.
QList<TrackerSensorsPtr> SensorListModel::records() const {
    QList<TrackerSensorsPtr> out;
    out.reserve(_rows.size());
    for (const DeviceSensorRow& row : _rows) out << row.sensor;
    return out;
}

// Rows that keep the same records in the same order only report changed data, which keeps the
// table's hover and running fades. Any other change resets the model.
void SensorListModel::setRows(QList<DeviceSensorRow> rows) {
    QList<TrackerSensorsPtr> before = records();
    QList<TrackerSensorsPtr> after;
    for (const DeviceSensorRow& row : rows) after << row.sensor;
    // QList compares the shared pointers themselves, so a list with equal records in a new order
    // counts as different.
    if (before == after) {
        _rows = std::move(rows);
        if (!_rows.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1));
    } else {
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
    }
    // retain only drops ticks, so a change in count is enough to tell whether the selection
    // shrank; the anchor may change without a signal.
    const int ticks = _selection.count();
    _selection.retain(after);
    if (ticks != _selection.count()) emit selectionChanged();
}

void SensorListModel::ticksChanged() {
    // Only the check column is reported changed. The table's dataChanged handler still recomputes
    // every row's background, so ticked rows fade to the selected colour.
    if (!_rows.isEmpty()) emit dataChanged(index(0, colCheck), index(rowCount() - 1, colCheck), {Qt::CheckStateRole});
    emit selectionChanged();
}

// `row` is a position in records(); Shift extends the tick from the selection's anchor.
void SensorListModel::tick(int row, bool ticked, bool shift) {
    _selection.toggle(records(), row, ticked, shift);
    ticksChanged();
}

void SensorListModel::tapHeader() {
    _selection.tapHeader(records());
    ticksChanged();
}

void SensorListModel::clearSelection() {
    _selection.clear();
    ticksChanged();
}

void SensorListModel::setTexts(const QString& editTip, const QString& deleteTip, const QString& repeatedTip) {
    _editTip = editTip;
    _deleteTip = deleteTip;
    _repeatedTip = repeatedTip;
}

int SensorListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int SensorListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

// The display and accessible roles share their text columns; the check, edit and delete cells have
// text for readers only.
QVariant SensorListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const DeviceSensorRow& row = _rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (const QString* text = cellText(row, index.column())) return *text;
        if (role != Qt::AccessibleTextRole) return {};
        // The tick and the two buttons are named by their row, so that a reader tells one row's
        // from another's.
        switch (index.column()) {
        case colCheck:
            return AppLocalizations::current().selectSensorRow(row.position, rowName(row));
        case colEdit:
            return AppLocalizations::current().editSensorRow(row.position, rowName(row));
        case colDelete:
            return AppLocalizations::current().deleteSensorRow(row.position, rowName(row));
        default:
            return {};
        }
    case Qt::CheckStateRole:
        // The tick is read from the selection by record; rows themselves store no tick.
        if (index.column() == colCheck) return _selection.isTicked(row.sensor) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::AccessibleDescriptionRole:
        if (index.column() == colIps && row.duplicateName) return _repeatedTip;
        return {};
    case Qt::ForegroundRole:
        if (index.column() == colIps && row.duplicateName) return errorColour();
        return {};
    case Qt::ToolTipRole:
        // Tooltip checks in order: edit only for a known record, delete always, then a duplicate
        // IPS name together with its reason, then the full text of any text cell. The check cell
        // has none.
        if (index.column() == colEdit && row.known) return _editTip;
        if (index.column() == colDelete) return _deleteTip;
        // A name drawn in the error colour says why under the pointer.
        if (index.column() == colIps && row.duplicateName) return row.ipsName + QLatin1Char('\n') + _repeatedTip;
        // A text cut to its column is read whole under the pointer.
        if (const QString* text = cellText(row, index.column())) return *text;
        return {};
    case SensorRole:
        // The record's raw address is exposed for identity only; the model keeps the ownership.
        return QVariant::fromValue(static_cast<void*>(row.sensor.get()));
    case DuplicateRole:
        return row.duplicateName;
    case KnownRole:
        return row.known;
    default:
        return {};
    }
}

// Only the check column's check state is accepted. It ticks without Shift, and the tick still
// becomes the new anchor.
bool SensorListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::CheckStateRole || index.column() != colCheck)
        return false;
    tick(index.row(), value.toInt() == Qt::Checked, false);
    return true;
}

// No cell is selectable: a cell is at most enabled, and the check column is also user-checkable.
Qt::ItemFlags SensorListModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    // A disabled edit cell gets neither the pointing cursor nor a click in the table's handlers.
    if (index.column() == colEdit && !_rows[index.row()].known) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == colCheck) f |= Qt::ItemIsUserCheckable;
    return f;
}

// ---------------------------------------------------------------------------------------------

SensorListTable::SensorListTable(SensorListModel* model, QWidget* parent)
    : QTableView(parent), _model(model), _fadeTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("sensorListTable"));
    installSensorListAccessibility();
    setModel(model);
    _delegate = new SensorListDelegate(this);
    setItemDelegate(_delegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Both the minimum and the default section size are set, so every row keeps exactly
    // kRowHeight.
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A precise 16 ms timer drives the fades, about sixty repaints a second.
    _fadeTimer->setTimerType(Qt::PreciseTimer);
    _fadeTimer->setInterval(16);
    connect(_fadeTimer, &QTimer::timeout, this, &SensorListTable::step);
    // After a reset a row index may name another record, so the hover and the running fades are
    // dropped. _shown survives, so records still present fade from their last colour.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        _hovered = -1;
        _fades.clear();
        updateBackgrounds();
    });
    // Every change in the model, ticks included, recomputes each row's target colour.
    connect(model, &QAbstractItemModel::dataChanged, this, &SensorListTable::updateBackgrounds);
}

void SensorListTable::restyle() { static_cast<SensorListDelegate*>(_delegate)->restyleIfChanged(); }

// Hover wins over a tick, and a tick wins over the stripes. Even rows are plain surface; odd rows
// are surfaceContainerLow at alpha 80, which the delegate blends over the surface.
QColor SensorListTable::targetBackground(int row) const {
    const AppTheme& theme = AppTheme::current();
    if (row == _hovered) return theme.scheme.surfaceContainerHigh;
    const QModelIndex check = _model->index(row, colCheck);
    // The application's one selected-row colour: a ticked row stands apart from the plain ones.
    if (check.data(Qt::CheckStateRole).toInt() == Qt::Checked) return theme.tableRowSelected;
    return row % 2 == 0 ? theme.scheme.surface : withAlpha(theme.scheme.surfaceContainerLow, 80);
}

// Fades are keyed by record, so a fade follows its sensor when the rows move.
QColor SensorListTable::rowBackground(int row) const {
    if (row < 0 || row >= _model->rowCount()) return {};
    const auto* key = _model->rows()[row].sensor.get();
    const auto fade = _fades.constFind(key);
    if (fade == _fades.constEnd()) return targetBackground(row);
    // The fade position is the elapsed time over kFadeMs, clamped to 0–1; halfway through kFadeMs
    // the colour is an even mix of from and to.
    const double t = std::clamp(double(QDateTime::currentMSecsSinceEpoch() - fade->start) / kFadeMs, 0.0, 1.0);
    return mix(fade->from, fade->to, t);
}

// Rebuilds the fades row by row. A fade already heading for the new target is kept as it is, not
// restarted. Otherwise a fade starts from the colour now shown, which is the mid-fade colour or
// the last target in _shown, if that colour differs from the target.
void SensorListTable::updateBackgrounds() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QHash<const TrackerSensors*, Fade> next;
    QHash<const TrackerSensors*, QColor> nextShown;
    for (int row = 0; row < _model->rowCount(); ++row) {
        const auto* key = _model->rows()[row].sensor.get();
        const QColor target = targetBackground(row);
        const auto old = _fades.constFind(key);
        const QColor shown = old != _fades.constEnd() ? rowBackground(row) : QColor();
        if (old != _fades.constEnd() && old->to == target) {
            next.insert(key, *old);
        } else if (shown.isValid() || _shown.contains(key)) {
            // A record with no fade and no entry in _shown is new, so it appears directly at its
            // target colour.
            const QColor from = shown.isValid() ? shown : _shown.value(key);
            if (from != target) next.insert(key, {from, target, now});
        }
        // _shown keeps each present record's latest target; records that left the list drop out.
        nextShown.insert(key, target);
    }
    _fades = std::move(next);
    _shown = std::move(nextShown);
    // The timer only runs while some fade is in progress.
    if (!_fades.isEmpty() && !_fadeTimer->isActive()) _fadeTimer->start();
    viewport()->update();
}

// Runs on each timer tick. Finished fades are removed, and the timer stops when none remain.
void SensorListTable::step() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A fade removed here leaves its row at targetBackground, the same colour the fade ends on.
    _fades.removeIf([now](const auto& it) { return now - it.value().start >= kFadeMs; });
    if (_fades.isEmpty()) _fadeTimer->stop();
    viewport()->update();
}

// -1 means no row is hovered; indexAt gives an invalid index, row -1, outside the rows.
void SensorListTable::setHovered(int row) {
    if (row == _hovered) return;
    _hovered = row;
    updateBackgrounds();
}

void SensorListTable::mouseMoveEvent(QMouseEvent* event) {
    setHovered(indexAt(event->position().toPoint()).row());
    const QModelIndex index = indexAt(event->position().toPoint());
    // The pointing hand appears only over enabled check, edit and delete cells.
    viewport()->setCursor((index.column() == colEdit || index.column() == colDelete || index.column() == colCheck) &&
                                  (index.flags() & Qt::ItemIsEnabled)
                              ? Qt::PointingHandCursor
                              : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

void SensorListTable::leaveEvent(QEvent* event) {
    setHovered(-1);
    QTableView::leaveEvent(event);
}

// The index is taken before the base handler runs. Only a left-button release on an enabled cell
// acts.
void SensorListTable::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid() || !(index.flags() & Qt::ItemIsEnabled)) return;
    switch (index.column()) {
    case colCheck: {
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The current tick is flipped; with Shift held, the range from the anchor takes the new
        // state.
        _model->tick(index.row(), !ticked, event->modifiers() & Qt::ShiftModifier);
        break;
    }
    case colEdit:
        emit editRequested(index.row());
        break;
    case colDelete:
        emit deleteRequested(index.row());
        break;
    default:
        break;
    }
}

// Space on the current cell, in any column, toggles that row's tick, with Shift as for a click.
void SensorListTable::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    if (event->key() == Qt::Key_Space && index.isValid()) {
        const QModelIndex check = _model->index(index.row(), colCheck);
        _model->tick(index.row(), check.data(Qt::CheckStateRole).toInt() != Qt::Checked,
                     event->modifiers() & Qt::ShiftModifier);
        // Space is consumed here and never reaches QTableView; any other key goes to the base
        // class.
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

BouncingArrow::BouncingArrow(QWidget* parent) : QWidget(parent), _animation(new QVariantAnimation(this)) {
    // The widget lets mouse events through to what lies beneath it. Its lift runs from 0 to 0.2 of
    // the icon size over kLegMs.
    setObjectName(QStringLiteral("bouncingArrow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    _animation->setStartValue(0.0);
    _animation->setEndValue(0.2);
    _animation->setDuration(kLegMs);
    _animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _lift = v.toDouble();
        update();
    });
    // Back and forth for as long as the arrow is shown.
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        // Each leg reverses the direction of the next, so the arrow moves up and down without end
        // while visible.
        _animation->setDirection(_animation->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                        : QAbstractAnimation::Forward);
        if (isVisible()) _animation->start();
    });
}

bool BouncingArrow::isRunning() const { return _animation->state() == QAbstractAnimation::Running; }

void BouncingArrow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The animation starts only if it is not already running, so showing the arrow twice does not
    // restart the bounce.
    if (!isRunning()) _animation->start();
}

void BouncingArrow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding stops the bounce; the finished handler also checks visibility before starting the
    // next leg.
    _animation->stop();
}

void BouncingArrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(AppTheme::current().scheme.primary);
    p.setFont(AppTheme::face(FontFace::icons, kIconSize));
    // The glyph sits at the bottom of the widget and rises by lift × kIconSize, at most a fifth of
    // the icon.
    const QRectF place(0, height() - kIconSize - _lift * kIconSize, kIconSize, kIconSize);
    p.drawText(place, Qt::AlignCenter, glyphText(kArrowDownGlyph));
}

// ---------------------------------------------------------------------------------------------

SensorsMainListView::SensorsMainListView(Data& data, Options options, QWidget* parent)
    : Screen(parent), _data(data), _options(std::move(options)), _model(new SensorListModel(this)) {
    // The table's own header is hidden; a separate header row is built instead. Its 44 px check
    // cell matches column 0, and applyColumns sets its labels to the widths of columns 1 to 5.
    setObjectName(QStringLiteral("sensorsMainListView"));
    const AppTheme& theme = this->theme();

    _stack = new QStackedWidget(this);
    _stack->setObjectName(QStringLiteral("sensorListStack"));

    // The list: the header above the table.
    _listPage = new QWidget(_stack);
    _header = new QWidget(_listPage);
    _header->setObjectName(QStringLiteral("sensorListHeader"));
    _header->setFixedHeight(kHeaderHeight);
    _header->setAttribute(Qt::WA_StyledBackground);
    _header->setStyleSheet(QStringLiteral("#sensorListHeader { border-bottom: 1px solid %1; }")
                               .arg(theme.dividerThemeColor.name(QColor::HexArgb)));
    auto* headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    _headerCheck = new QCheckBox(_header);
    _headerCheck->setObjectName(QStringLiteral("sensorListHeaderCheck"));
    // Tri-state lets the box show a partly ticked list. A click calls tapHeader, and
    // selectionChanged then sets the box's real state.
    _headerCheck->setTristate(true);
    // The box follows the ticks of the rows; a tap decides by the ticks, not by the box's own cycle.
    connect(_headerCheck, &QCheckBox::clicked, this, [this] { _model->tapHeader(); });
    auto* checkCell = new QWidget(_header);
    auto* checkLayout = new QHBoxLayout(checkCell);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkLayout->addWidget(_headerCheck, 0, Qt::AlignCenter);
    // 44 is the width sensorListColumnWidths gives the check column, so the header box lines up
    // with the row boxes.
    checkCell->setFixedWidth(44);
    headerRow->addWidget(checkCell);
    const char* headerNames[] = {"headerPosition", "headerIps", "headerSensor", "headerMode", "headerValue"};
    for (int i = 0; i < 5; ++i) {
        _headerLabels[i] = new QLabel(_header);
        _headerLabels[i]->setObjectName(QLatin1String(headerNames[i]));
        _headerLabels[i]->setTextFormat(Qt::PlainText);
        _headerLabels[i]->setFont(theme.font(TextStyle::labelLarge));
        _headerLabels[i]->setContentsMargins(6, 0, 6, 0);
        headerRow->addWidget(_headerLabels[i]);
    }
    headerRow->addStretch();
    _table = new SensorListTable(_model, _listPage);
    auto* listColumn = new QVBoxLayout(_listPage);
    // No bottom margin here; the toolbar row below keeps its own.
    listColumn->setContentsMargins(sensorsui::kViewMargin, sensorsui::kViewMargin, sensorsui::kViewMargin, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(_header);
    listColumn->addWidget(_table, 1);
    _stack->addWidget(_listPage);

    // The empty state.
    _emptyPage = new QWidget(_stack);
    _emptyPage->setObjectName(QStringLiteral("sensorListEmpty"));
    _emptyBadge = new GlyphLabel(glyphText(kSensorsOffGlyph), _emptyPage);
    _emptyBadge->setObjectName(QStringLiteral("sensorListEmptyBadge"));
    _emptyBadge->setAlignment(Qt::AlignCenter);
    _emptyBadge->setFixedSize(96, 96);
    _emptyBadge->setFont(AppTheme::face(FontFace::icons, 48));
    // A border radius of 48 is half the badge's 96 px, which makes the badge a circle.
    _emptyBadge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 48px; }")
                                   .arg(theme.scheme.primaryContainer.name(), theme.scheme.primary.name()));
    _emptyTitle = new QLabel(_emptyPage);
    _emptyTitle->setObjectName(QStringLiteral("sensorListEmptyTitle"));
    _emptyTitle->setTextFormat(Qt::PlainText);
    _emptyTitle->setFont(theme.font(TextStyle::titleLarge));
    _emptyTitle->setAlignment(Qt::AlignCenter);
    _emptyText = new QLabel(_emptyPage);
    _emptyText->setObjectName(QStringLiteral("sensorListEmptyText"));
    _emptyText->setTextFormat(Qt::PlainText);
    _emptyText->setFont(theme.font(TextStyle::bodyMedium));
    _emptyText->setAlignment(Qt::AlignCenter);
    auto* emptyColumn = new QVBoxLayout(_emptyPage);
    emptyColumn->addStretch();
    emptyColumn->addWidget(_emptyBadge, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(16);
    emptyColumn->addWidget(_emptyTitle);
    emptyColumn->addSpacing(8);
    emptyColumn->addWidget(_emptyText);
    emptyColumn->addStretch();
    _stack->addWidget(_emptyPage);

    // The toolbar, aligned to the right.
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("sensorListToolbar"));
    // The toolbar row uses the tab's own margins, so its buttons stand where the other views'
    // buttons stand.
    QHBoxLayout* tools = sensorsui::buttonRow();
    toolbar->setLayout(tools);
    _searchIcon = new GlyphLabel(glyphText(kSearchGlyph), toolbar);
    _searchIcon->setObjectName(QStringLiteral("sensorSearchIcon"));
    _searchIcon->setFont(AppTheme::face(FontFace::icons, 45));
    _searchIcon->setFixedSize(45, 45);
    _searchIcon->setAlignment(Qt::AlignCenter);
    _searchIcon->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme.scheme.primary.name()));
    // The search accepts letters, digits, spaces and underscores, up to 32 characters.
    _search = new TextInputSettings({.allowedPattern = QStringLiteral("([a-zA-Z0-9 _]*)"),
                                     .maxLength = 32,
                                     .width = 160,
                                     .height = 40,
                                     .onChanged =
                                         [this](const QString& text) {
                                             // A new search starts with no ticks, even on rows
                                             // that stay shown.
                                             _model->clearSelection();
                                             if (_options.onSearchChanged) _options.onSearchChanged(text);
                                         },
                                     .controller = _options.searchController},
                                    toolbar);
    _search->setObjectName(QStringLiteral("sensorSearch"));
    _search->lineEdit()->setObjectName(QStringLiteral("sensorSearchField"));
    // Drawn in the error colour and hidden by selectionChanged while nothing is ticked.
    _deleteSelected = sensorsui::roundButton(
        QStringLiteral("deleteSelectedSensors"), kDeleteForeverGlyph, [this] { confirmAndBatchDelete(); }, toolbar,
        errorColour());
    _update = sensorsui::roundButton(
        QStringLiteral("refreshSensors"), kRefreshGlyph,
        [this] {
            if (_options.onRefresh) _options.onRefresh();
        },
        toolbar);
    _add = sensorsui::roundButton(
        QStringLiteral("addSensors"), kAddGlyph,
        [this] {
            if (_options.onAdd) _options.onAdd();
        },
        toolbar);
    tools->addWidget(_searchIcon);
    tools->addWidget(_search);
    tools->addStretch();
    tools->addWidget(_deleteSelected);
    tools->addWidget(_update);
    tools->addWidget(_add);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_stack, 1);
    column->addWidget(toolbar);

    // The arrow is kept out of every layout; placeArrow positions it by hand.
    _arrow = new BouncingArrow(_emptyPage);

    connect(_model, &SensorListModel::selectionChanged, this, &SensorsMainListView::selectionChanged);
    // Each request is checked against the current rows, and an edit also against the record being
    // known, before the record goes to the callback.
    connect(_table, &SensorListTable::editRequested, this, [this](int row) {
        if (row >= 0 && row < _model->rows().size() && _model->rows()[row].known && _options.onEdit)
            _options.onEdit(_model->rows()[row].sensor);
    });
    connect(_table, &SensorListTable::deleteRequested, this, [this](int row) {
        if (row >= 0 && row < _model->rows().size() && _options.onDelete) _options.onDelete(_model->rows()[row].sensor);
    });
    // Starts with the delete button hidden and the header box matching an empty selection.
    selectionChanged();
}

bool SensorsMainListView::showsEmptyState() const { return _stack->currentWidget() == _emptyPage; }

// All texts are set again on every refresh, so a change of language shows up on the next refresh.
void SensorsMainListView::refresh() {
    const AppLocalizations& t = l10n();
    _headerLabels[0]->setText(QStringLiteral("#"));
    _headerLabels[1]->setText(t.ipsNameLabel());
    _headerLabels[2]->setText(t.sensorLabel());
    _headerLabels[3]->setText(t.modeLabel());
    _headerLabels[4]->setText(t.valueLabel());
    _emptyTitle->setText(t.listIsEmpty());
    _emptyText->setText(t.sensorDataNotScanned());
    // The tips are read at query time, so the model only needs to hold the current words.
    _model->setTexts(t.editSensorLabel(), t.deleteSensor(), t.sensorNameRepeated());
    _headerCheck->setAccessibleName(t.sensorsLabel());
    _table->setAccessibleName(t.sensorsLabel());
    _search->lineEdit()->setAccessibleName(t.sensorsLabel());
    _deleteSelected->setAccessibleName(t.deleteSelectedSensors(_model->selection().count()));
    _deleteSelected->setToolTip(_deleteSelected->accessibleName());
    _update->setAccessibleName(t.scanSensors());
    _update->setToolTip(t.scanSensors());
    _add->setAccessibleName(t.addSensorLabel());
    _add->setToolTip(t.addSensorLabel());

    // The delegate restyles before the new rows arrive, so any cell rebuilt is laid out with the
    // current font.
    _table->restyle();
    const TrackerDataPtr& device = _data.selectedTracker;
    // Without a rows callback, the list is emptied.
    _model->setRows(_options.rows ? _options.rows() : QList<DeviceSensorRow>{});
    // Only a changed search text scrolls the list back to the top; a plain refresh keeps its
    // place.
    if (const QString search = _search->lineEdit()->text(); search != _shownSearch) {
        _shownSearch = search;
        _table->scrollToTop();
    }
    // The empty page depends on the device's whole sensor list, not on the rows shown. A search
    // that matches nothing still shows an empty table rather than the empty state.
    _stack->setCurrentWidget(device && !device->sensors.isEmpty() ? _listPage : _emptyPage);
    applyColumns();
    placeArrow();
    selectionChanged();
}

// Runs after every tick change and on refresh.
void SensorsMainListView::selectionChanged() {
    const SensorSelection& selection = _model->selection();
    _deleteSelected->setVisible(!selection.isEmpty());
    // The header box's signals are blocked while its state is set from the ticks.
    const QSignalBlocker block(_headerCheck);
    // The state is computed over every shown record, so a search narrows what "all ticked" means.
    switch (selection.headerState(_model->records())) {
    case SensorSelection::HeaderState::unticked:
        _headerCheck->setCheckState(Qt::Unchecked);
        break;
    case SensorSelection::HeaderState::partly:
        _headerCheck->setCheckState(Qt::PartiallyChecked);
        break;
    case SensorSelection::HeaderState::ticked:
        _headerCheck->setCheckState(Qt::Checked);
        break;
    }
    _deleteSelected->setAccessibleName(l10n().deleteSelectedSensors(selection.count()));
}

void SensorsMainListView::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    applyColumns();
    placeArrow();
}

// The mode column is sized for the widest of the unknown label and every mode function name, plus
// 12 px of padding and 1 spare. For example, a widest label of 100 px asks for 113.
void SensorsMainListView::applyColumns() {
    // Every label of the language counts, not only those shown, so that the columns stand still
    // while the rows change. The cells keep 6 of padding either side.
    const AppLocalizations& t = l10n();
    const QFontMetrics metrics(AppTheme::current().font(TextStyle::bodyMedium));
    int modeNeeded = metrics.horizontalAdvance(t.unknownLabel());
    for (int code : modeFunctionCodes())
        modeNeeded = std::max(modeNeeded, metrics.horizontalAdvance(modeFunctionName(QString::number(code), t)));
    // The viewport's width leaves out the vertical scroll bar.
    const auto widths = sensorListColumnWidths(_table->viewport()->width(), modeNeeded + 12 + 1);
    for (int c = 0; c < colCount; ++c) _table->setColumnWidth(c, widths[c]);
    // Header labels 0 to 4 take the widths of table columns 1 to 5.
    for (int i = 0; i < 5; ++i) _headerLabels[i]->setFixedWidth(widths[i + 1]);
}

// The arrow sits kArrowRight from the right edge and kArrowBottom from the bottom edge of the
// empty page.
void SensorsMainListView::placeArrow() {
    _arrow->move(_emptyPage->width() - kArrowRight - _arrow->width(),
                 _emptyPage->height() - kArrowBottom - _arrow->height());
    // Raised so that it stays above the page's laid-out badge and texts.
    _arrow->raise();
}

// batchDeleteSteps runs inside runScreenFlow, with _deleting as the gate and errors logged under
// "deleteSensors".
QCoro::Task<> SensorsMainListView::confirmAndBatchDelete() {
    FlowFrame frame{.gate = &_deleting, .errorLog = flowErrorLog(QStringLiteral("deleteSensors"))};
    return runScreenFlow(this, std::move(frame), [this](ScreenFlow& flow) { return batchDeleteSteps(flow); });
}

QCoro::Task<> SensorsMainListView::batchDeleteSteps(ScreenFlow& flow) {
    const int n = _model->selection().count();
    // Nothing is ticked, so no dialog appears.
    if (n == 0) co_return;
    const AppLocalizations& t = l10n();
    const QString cancel = t.cancelButton();
    const QString confirm = t.deleteButton();
    const QString message = t.confirmDeleteSelectedSensors(n);
    const QString title = t.deleteSelectedSensors(n);
    // The words are taken before the wait. A missing answer counts the same as cancel.
    const std::optional<bool> answer = co_await AppDialogs::warning(this, cancel, confirm, message, title);
    flow.settle();
    flow.endUnlessShown();
    // The ticks are read again at deletion, so ticks that changed while the dialog was open still
    // count.
    if (answer.value_or(false)) performBatchDelete();
}

// Deletes exactly the ticked records that are still in the device's list, then clears the ticks
// and refreshes.
void SensorsMainListView::performBatchDelete() {
    // Held as its own pointer for the whole loop, not as a reference to the data's current
    // selection.
    const TrackerDataPtr device = _data.selectedTracker;
    if (!device) return;
    // Exactly the ticked records that are still in the device's list, in the order of the ticks.
    QList<TrackerSensorsPtr> taken;
    // The device's list is the test, not the rows shown, so a ticked record that has left the
    // device is skipped.
    for (const TrackerSensorsPtr& sensor : _model->selection().ticked())
        if (device->sensors.contains(sensor)) taken << sensor;
    if (taken.isEmpty()) return;
    // Each record is removed through the data, in the order it was ticked.
    for (const TrackerSensorsPtr& sensor : taken) _data.removeDeviceSensor(device, sensor);
    _model->clearSelection();
    // The current search text is applied again, or an empty one when there is no controller, so
    // the filtered list is rebuilt without the removed records.
    if (_options.onSearchChanged)
        _options.onSearchChanged(_options.searchController ? _options.searchController->text() : QString());
    requestRefresh();
}

}  // namespace morvel
