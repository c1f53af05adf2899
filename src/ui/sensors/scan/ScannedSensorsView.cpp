/*
 * Builds the scanned-sensor screen from Data's scan state. ScannedSensorsView stacks an empty page
 * (radar badge, texts, scan, add and raw cards, and a back button) at index 0, and the content at
 * index 1, where ScannedSensorsDataTable sits above a toolbar with the search field and round
 * buttons. Each refresh relabels the widgets for Data::locale, picks the page with hasResults, and
 * then refreshes the data table. The data table passes scan type, search text and locale to
 * ScannedSensorsModel, then switches between the table and its own empty box, which holds a
 * bouncing ScanToolbarArrow. A row's add button copies that row's entry and adds it to the
 * selected tracker through addScannedSensor.
 */
#include "ScannedSensorsView.h"

#include "SensorScan.h"
#include "kit/Glyphs.h"
#include "sensors/catalogue/HandleAddSensorResult.h"

#include "state/Data.h"
#include "state/TextController.h"
#include "kit/GlyphLabel.h"
#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "kit/Buttons.h"
#include "sensors/SensorsButtons.h"
#include "kit/CellButtons.h"
#include "kit/InputFields.h"
#include "kit/TableHeader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace morvel {

namespace {

// Height in pixels of every table row and of the horizontal header.
constexpr int kRowHeight = 40;
// Side of the square RadarBadge, whose painted circle fills it.
constexpr int kBadge = 120;
// Upper width of both empty blocks: centredRow lets them shrink below it, and setMaximumWidth
// keeps them from growing past it.
constexpr int kEmptyWidth = 460;
// Offsets used by placeArrow: the arrow's centre sits kArrowRight left of the empty box's right
// edge, and its bottom sits kArrowBottom above the box's bottom.
constexpr int kArrowRight = 150;
constexpr int kArrowBottom = 5;

// The round badge with the radar icon.
class RadarBadge : public QWidget {
public:
    explicit RadarBadge(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(kBadge, kBadge);
        setObjectName(QStringLiteral("scanRadarBadge"));
    }

protected:
    // Paints the primaryContainer circle first, then centres the radar glyph over it in the
    // primary colour, using the icon font at size 64.
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.scheme.primaryContainer);
        p.drawEllipse(rect());
        p.setPen(theme.scheme.primary);
        p.setFont(AppTheme::face(FontFace::icons, 64));
        p.drawText(rect(), Qt::AlignCenter, glyph::text(glyph::radar));
    }
};

// A centred, word-wrapped label in the theme font for `style`; PlainText stops localized strings
// from being read as rich text.
QLabel* plainLabel(const QString& name, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(AppTheme::current().font(style));
    return label;
}

// Builds the badge, title and text column shared by both empty views. The two labels go back
// through `title` and `text` so their owners can set localized texts on each refresh. `prefix`
// forms the object names: for example, scannedEmpty gives scannedEmptyTitle and scannedEmptyText.
QWidget* emptyBlock(QWidget* parent, QLabel** title, QLabel** text, const QString& prefix) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new RadarBadge(block), 0, Qt::AlignHCenter);
    *title = plainLabel(prefix + QStringLiteral("Title"), TextStyle::headlineSmall, block);
    QFont bold = (*title)->font();
    bold.setBold(true);
    (*title)->setFont(bold);
    column->addWidget(*title);
    *text = plainLabel(prefix + QStringLiteral("Text"), TextStyle::bodyMedium, block);
    column->addWidget(*text);
    return block;
}

// The block centred in a row, as wide as the row allows up to its maximum width. A box layout
// measures the height of an item it aligns at the row's whole width, not at the narrower width the
// item gets, so wrapped texts in an aligned block get less height than they need; in a row between
// two stretches the block is measured at its own width.
QHBoxLayout* centredRow(QWidget* block) {
    // Horizontal Expanding lets the block win the space against the two stretches until its
    // maximum width stops it.
    block->setSizePolicy(QSizePolicy::Expanding, block->sizePolicy().verticalPolicy());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The block takes the room up to its maximum width; the stretches share what is left.
    row->addStretch();
    row->addWidget(block, 1);
    row->addStretch();
    return row;
}

IconButtonBackground* toolbarButton(const QString& name, char16_t glyph, std::function<void()> action,
                                    QWidget* parent) {
    // The wrapper makes an empty std::function do nothing on click, instead of throwing
    // bad_function_call.
    return sensorsui::roundButton(
        name, glyph,
        [action = std::move(action)] {
            if (action) action();
        },
        parent);
}

}  // namespace

// ---- arrow ------------------------------------------------------------------------------------

ScanToolbarArrow::ScanToolbarArrow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scanToolbarArrow"));
    // The arrow only draws; mouse events pass through to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The arrow is placed by hand and sits in no layout, so it takes its 40 by 60 sizeHint here.
    resize(sizeHint());
    // An endless loop of 1200 ms: the offset goes from 0 to 12 at the midpoint and back, on a sine
    // curve. Each new value repaints the arrow.
    auto* bounce = new QVariantAnimation(this);
    bounce->setStartValue(0.0);
    bounce->setKeyValueAt(0.5, 12.0);
    bounce->setEndValue(0.0);
    bounce->setDuration(1200);
    bounce->setEasingCurve(QEasingCurve::InOutSine);
    bounce->setLoopCount(-1);
    connect(bounce, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _offset = v.toDouble();
        update();
    });
    bounce->start();
}

void ScanToolbarArrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(AppTheme::current().scheme.primary);
    p.setFont(AppTheme::face(FontFace::icons, 40));
    // The glyph is top-aligned in a box moved down by _offset and 12 px shorter than the widget.
    // At the deepest offset, 12, the box's bottom meets the widget's 60 px bottom exactly.
    p.drawText(QRectF(0, _offset, width(), height() - 12), Qt::AlignHCenter | Qt::AlignTop,
               glyph::text(glyph::arrowDownward));
}

// ---- table ------------------------------------------------------------------------------------

ScannedSensorsDataTable::ScannedSensorsDataTable(Data& data, const TextController* search,
                                                 std::function<void()> onSensorAdded, QWidget* parent)
    : QWidget(parent), _data(data), _search(search), _onSensorAdded(std::move(onSensorAdded)) {
    setObjectName(QStringLiteral("scannedSensorsDataTable"));
    // The model reads the scan result in place through a pointer into Data's scan state, so Data
    // must outlive this table.
    _model = new ScannedSensorsModel(&_data.scanState().scanResult, this);
    _stack = new QStackedWidget(this);

    _table = new QTableView(_stack);
    _table->setObjectName(QStringLiteral("scannedSensorsTable"));
    _table->setModel(_model);
    _table->verticalHeader()->hide();
    // Fixed sections of kRowHeight give every row, header rows included, the same 40 px.
    _table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    _table->horizontalHeader()->setFixedHeight(kRowHeight);
    // The titles start where the cells' texts do.
    _table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // All columns share the width except the add column, which is fixed at 80 px for its button.
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _table->horizontalHeader()->setSectionResizeMode(int(ScannedColumn::add), QHeaderView::Fixed);
    _table->horizontalHeader()->resizeSection(int(ScannedColumn::add), 80);
    _table->setShowGrid(false);
    _table->setWordWrap(false);
    // No selection and no editing: the add buttons' click is the table's only interaction.
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setFont(AppTheme::current().font(TextStyle::bodyLarge));
    alignHeaderWithCells(_table);
    // A flat round glyph button per entry: the row is 40 high, lower than a round toolbar button.
    const ColorScheme& scheme = AppTheme::current().scheme;
    // One centred 36 px button per cell, with an add glyph of size 24. In this column the model
    // returns nothing for header rows and the button label for entry rows.
    auto* add = new CellButtonsDelegate(_table, {{.glyph = glyph::add, .iconSize = 24}},
                                        {.side = 36,
                                         .centred = true,
                                         .color = scheme.primary,
                                         .hover = scheme.primaryContainer,
                                         .pressed = scheme.primaryContainer});
    _table->setItemDelegateForColumn(int(ScannedColumn::add), add);
    // The clicked row goes to addRow, which ignores header rows because entryAt returns null for
    // them.
    connect(add, &CellButtonsDelegate::clicked, this, [this](const QModelIndex& index) { addRow(index.row()); });
    _stack->addWidget(_table);

    _empty = new QWidget(_stack);
    _empty->setObjectName(QStringLiteral("scannedTableEmpty"));
    auto* emptyColumn = new QVBoxLayout(_empty);
    // The stretches above and below the block centre it vertically.
    emptyColumn->addStretch();
    QWidget* emptyContent = emptyBlock(_empty, &_emptyTitle, &_emptyText, QStringLiteral("scannedTableEmpty"));
    emptyContent->setMaximumWidth(kEmptyWidth);
    emptyColumn->addLayout(centredRow(emptyContent));
    emptyColumn->addStretch();
    // The arrow is a child of the empty box but not part of its layout; placeArrow positions it.
    _arrow = new ScanToolbarArrow(_empty);
    _stack->addWidget(_empty);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_stack);
    // The view that holds the table fills it in its first refresh.
    _stack->setCurrentWidget(_empty);
}

bool ScannedSensorsDataTable::showsTable() const { return _stack->currentWidget() == _table; }

void ScannedSensorsDataTable::refresh() {
    // Texts are set on every refresh, so a locale change shows without rebuilding the widgets.
    const AppLocalizations& t = AppLocalizations::forLanguage(_data.locale);
    _emptyTitle->setText(t.listIsEmpty());
    _emptyText->setText(t.sensorDataNotScanned());
    const QString& type = _data.scanState().scanType;
    // CANLOG is tested before the prefix test, because it also starts with CAN. BLE and CANLOG
    // match exactly, any other type beginning with CAN gets the CAN scanner name, and every other
    // type gets the generic scan label.
    _table->setAccessibleName(type == QStringLiteral("BLE")            ? t.bleScanner()
                              : type == QStringLiteral("CANLOG")       ? t.canLogScanner()
                              : type.startsWith(QStringLiteral("CAN")) ? t.canScanner()
                                                                       : t.scanSensors());
    // A null search controller counts as an empty search.
    const QString search = _search ? _search->text() : QString();
    _model->setView(_data.scanState().scanType, search, _data.locale);
    // The view scrolls to the top only when the search has changed, so refreshes with the same
    // search keep the user's place.
    if (search != _shownSearch) {
        _shownSearch = search;
        _table->scrollToTop();
    }
    // The table is shown only when the model has at least one row, header rows included; otherwise
    // the empty box with the arrow appears.
    _stack->setCurrentWidget(_model->rowCount() > 0 ? static_cast<QWidget*>(_table) : _empty);
    // The arrow is placed here as well as in resizeEvent, so a switch to the empty box without a
    // resize still places it.
    placeArrow();
}

void ScannedSensorsDataTable::addRow(int row) {
    const LibUnitEntity* entry = _model->entryAt(row);
    const TrackerDataPtr device = _data.selectedTracker;
    // Nothing happens for a header row, a row out of range, or when no tracker is selected.
    if (!entry || !device) return;
    // The entry is copied before the add, so the call does not read through a pointer into
    // scanResult, which a scan reassigns.
    const LibUnitEntity copy = *entry;
    // _onSensorAdded runs only when handleAddSensorResult returns true for the add's result.
    if (handleAddSensorResult(this, addScannedSensor(*device, copy, _data.allSensors))) {
        if (_onSensorAdded) _onSensorAdded();
    }
}

void ScannedSensorsDataTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeArrow();
}

void ScannedSensorsDataTable::placeArrow() {
    // Example: in an 800 by 600 empty box with the 40 by 60 arrow, the arrow moves to x = 800 -
    // 150 - 20 = 630 and y = 600 - 5 - 60 = 535.
    _arrow->move(_empty->width() - kArrowRight - _arrow->width() / 2,
                 _empty->height() - kArrowBottom - _arrow->height());
    // raise keeps the arrow drawn above the centred block wherever the two overlap.
    _arrow->raise();
}

// ---- view -------------------------------------------------------------------------------------

ScannedSensorsView::ScannedSensorsView(Data& data, TextController* search, ScannedSensorsActions actions,
                                       QWidget* parent)
    : Screen(parent), _data(data), _search(search), _actions(std::move(actions)) {
    setObjectName(QStringLiteral("scannedSensorsView"));
    _stack = new QStackedWidget(this);
    // Index 0 is the empty view and index 1 the content; showsResults and refresh depend on this
    // order.
    _stack->addWidget(buildEmptyView());
    _stack->addWidget(buildContent());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_stack);
    // refresh runs last, after every label, card, button and the data table exist, because it
    // touches all of them.
    refresh();
}

bool ScannedSensorsView::hasResults(const Data& data) {
    // A scan that returned an empty list counts as no results, the same as no scan at all.
    return data.scanState().scanResult && !data.scanState().scanResult->isEmpty();
}

bool ScannedSensorsView::showsResults() const { return _stack->currentIndex() == 1; }

QWidget* ScannedSensorsView::buildEmptyView() {
    // The scroll area lets the badge, texts, cards and back button stay reachable when the window
    // is too short for them.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scannedEmptyView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->addStretch();
    auto* box = new QWidget(page);
    box->setObjectName(QStringLiteral("scannedEmptyColumn"));
    box->setMaximumWidth(kEmptyWidth);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addWidget(emptyBlock(box, &_title, &_text, QStringLiteral("scannedEmpty")));
    column->addSpacing(12);
    // Each callback refers to the member of _actions itself, not a copy, and does nothing while
    // that action is empty.
    const auto run = [](const std::function<void()>& action) {
        return [&action] {
            if (action) action();
        };
    };
    _scanCard = new ActionCard(glyph::text(glyph::repeat), QString(), run(_actions.onScan), box);
    _scanCard->setObjectName(QStringLiteral("scannedEmptyScan"));
    _addCard = new ActionCard(glyph::text(glyph::add), QString(), run(_actions.onAddSensor), box);
    _addCard->setObjectName(QStringLiteral("scannedEmptyAdd"));
    _rawCard = new ActionCard(glyph::text(glyph::rawOn), QString(), run(_actions.onRawData), box);
    _rawCard->setObjectName(QStringLiteral("scannedEmptyRaw"));
    column->addWidget(_scanCard);
    column->addWidget(_addCard);
    column->addWidget(_rawCard);
    column->addSpacing(8);
    _backButton = new LabelButton(QString(), run(_actions.onBack), box);
    _backButton->setObjectName(QStringLiteral("scannedEmptyBack"));
    _backButton->setMinimumHeight(40);
    {
        // The back arrow as the button's icon, drawn with the icon font.
        QPixmap arrow(18, 18);
        // A transparent fill, so only the glyph shows on the button.
        arrow.fill(Qt::transparent);
        QPainter p(&arrow);
        p.setPen(AppTheme::current().scheme.primary);
        p.setFont(AppTheme::face(FontFace::icons, 18));
        p.drawText(arrow.rect(), Qt::AlignCenter, glyph::text(glyph::arrowBack));
        // The painter is ended before the pixmap becomes the icon.
        p.end();
        _backButton->setIcon(QIcon(arrow));
        _backButton->setIconSize(arrow.size());
    }
    const AppTheme& theme = AppTheme::current();
    // The label in the size of the dialogs' buttons, not the large type of the raised buttons.
    _backButton->setStyleSheet(QStringLiteral("QPushButton#scannedEmptyBack { background: transparent; border: 1px "
                                              "solid %1; border-radius: 20px; color: %2; padding: 0 24px;"
                                              " font-size: 16px; }")
                                   .arg(theme.scheme.outline.name(), theme.scheme.primary.name()));
    column->addWidget(_backButton, 0, Qt::AlignHCenter);
    outer->addLayout(centredRow(box));
    outer->addStretch();
    scroll->setWidget(page);
    return scroll;
}

QWidget* ScannedSensorsView::buildContent() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scannedContent"));
    // The table gets the same search controller as the field and reads its text on each refresh.
    _dataTable = new ScannedSensorsDataTable(_data, _search, _actions.onSensorAdded, content);

    QHBoxLayout* toolbar = sensorsui::buttonRow();
    auto* icon = new GlyphLabel(glyph::text(glyph::search), content);
    icon->setObjectName(QStringLiteral("scannedSearchIcon"));
    // The icon's square is its size, as each icon of the tab is drawn.
    icon->setFont(AppTheme::face(FontFace::icons, 45));
    icon->setFixedSize(45, 45);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppTheme::current().scheme.primary.name()));
    toolbar->addWidget(icon);
    TextInputSettings::Options options;
    // The search accepts only ASCII letters and digits, at most 16 of them.
    options.allowedPattern = QStringLiteral("([a-zA-Z0-9]*)");
    options.maxLength = 16;
    options.width = 160;
    options.height = 40;
    options.controller = _search;
    // On each edit, onSearchChanged rebuilds the page when it is set; otherwise only the table
    // refreshes.
    options.onChanged = [this](const QString&) {
        if (_actions.onSearchChanged)
            _actions.onSearchChanged();
        else
            _dataTable->refresh();
    };
    _searchField = new TextInputSettings(options, content);
    _searchField->setObjectName(QStringLiteral("scannedSearch"));
    toolbar->addWidget(_searchField);
    toolbar->addStretch();
    _addButton = toolbarButton(QStringLiteral("scannedToolbarAdd"), glyph::add, _actions.onAddSensor, content);
    _rawButton = toolbarButton(QStringLiteral("scannedToolbarRaw"), glyph::rawOn, _actions.onRawData, content);
    // The glyph is the word RAW, a flat strip in the middle of its square: drawn so that its
    // width spans the square's live area (20 of every 24), as the other glyphs of the row fill
    // theirs.
    _rawButton->setGlyphPixelSize(sensorsui::glyphSizeSpanning(glyph::rawOn, sensorsui::kRoundIcon * 20 / 24));
    // When no toolbar-specific action is given, the toolbar scan falls back to onScan.
    _scanButton = toolbarButton(QStringLiteral("scannedToolbarScan"), glyph::repeat,
                                _actions.onToolbarScan ? _actions.onToolbarScan : _actions.onScan, content);
    _toolbarBack = toolbarButton(QStringLiteral("scannedToolbarBack"), glyph::arrowBack, _actions.onBack, content);
    // The buttons come after the stretch, so add, raw, scan and back sit at the toolbar's right
    // edge in that order.
    for (QWidget* w : {static_cast<QWidget*>(_addButton), static_cast<QWidget*>(_rawButton),
                       static_cast<QWidget*>(_scanButton), static_cast<QWidget*>(_toolbarBack)})
        toolbar->addWidget(w);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QVBoxLayout* table = sensorsui::contentColumn();
    table->addWidget(_dataTable);
    // Stretch factor 1 gives the table all the height above the toolbar.
    column->addLayout(table, 1);
    column->addLayout(toolbar);
    return content;
}

void ScannedSensorsView::refresh() {
    const AppLocalizations& t = AppLocalizations::forLanguage(_data.locale);
    _title->setText(t.listIsEmpty());
    _text->setText(t.sensorDataNotScanned());
    _scanCard->setLabel(t.scanSensors());
    _addCard->setLabel(t.addSensorLabel());
    _rawCard->setLabel(t.rawSensorData());
    _backButton->setLabel(t.backButton());
    _searchField->lineEdit()->setAccessibleName(t.sensorLabel());
    _addButton->setAccessibleName(t.addSensorLabel());
    _rawButton->setAccessibleName(t.rawSensorData());
    _scanButton->setAccessibleName(t.scanSensors());
    _toolbarBack->setAccessibleName(t.backButton());
    // The page is chosen before the table refreshes. The data table refreshes even while the empty
    // page is shown, so its model matches the current type, search and locale.
    _stack->setCurrentIndex(hasResults(_data) ? 1 : 0);
    _dataTable->refresh();
}

}  // namespace morvel
