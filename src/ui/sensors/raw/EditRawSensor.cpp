/*
 * The raw bit-range editor screen. A settings card with the name, id, start and length fields, the
 * byte-order switch and a selection summary sits beside or above a card with the bit grid, and the
 * layout flips at kWideLayoutWidth. The start and length text controllers hold the selection: grid
 * taps write into them through tapBit, and refresh reads them back to update the summary and the
 * grid. The catalogue template depends on scan type and byte order and is looked up lazily. save
 * checks the range, builds the sensor, adds it to the tracker and proposes the next name.
 */
#include "EditRawSensor.h"

#include "sensors/catalogue/HandleAddSensorResult.h"
#include "BitGridView.h"
#include "state/Data.h"
#include "state/Feedback.h"
#include "model/Log.h"
#include "RawUi.h"
#include "kit/Buttons.h"
#include "sensors/SensorsButtons.h"
#include "kit/InputFields.h"
#include "kit/ToggleSwitch.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

namespace morvel {

namespace {

constexpr char16_t kTuneIcon = 0xe429, kDoneIcon = 0xe876, kBackIcon = 0xe5c4;

}  // namespace

EditRawSensor::EditRawSensor(Data& data, QString id, QString hex, QString scanType, std::function<void()> onBack,
                             TrackerDataPtr tracker, QWidget* parent)
    : Screen(parent), _data(data), _id(std::move(id)), _hex(std::move(hex)), _scanType(std::move(scanType)),
      _onBack(std::move(onBack)), _tracker(std::move(tracker)), _ipsName(new TextController(this)),
      _pgn(new TextController(this)), _length(new TextController(this)), _start(new TextController(this)) {
    setObjectName(QStringLiteral("editRawSensor"));
    // The id field starts with the id passed in, and start and length start at "0", so no bits are
    // selected at first.
    _pgn->setText(_id);
    _length->setText(QStringLiteral("0"));
    _start->setText(QStringLiteral("0"));
    // The payload is split here only to log a dropped odd digit; the grid is built from _hex on
    // each refresh.
    if (const auto dropped = splitPayload(_hex).droppedDigit)
        log(QStringLiteral("[EDIT_RAW_SENSOR] Error splitting hex data: odd number of digits, last digit '%1' dropped")
                .arg(*dropped));

    const ColorScheme& s = theme().scheme;
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("editRawScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("editRawPage"));
    _scroll->setWidget(page);
    // The tab's one margin all round: the back button stands in the corner of every sensors view.
    auto* outer = new QVBoxLayout(this);
    // The bottom margin is the smaller row margin, leaving the button row near the bottom edge.
    outer->setContentsMargins(sensorsui::kViewMargin, sensorsui::kViewMargin, sensorsui::kViewMargin,
                              sensorsui::kRowMargin);
    outer->setSpacing(sensorsui::kRowMargin);
    outer->addWidget(_scroll, 1);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    _cards = new QBoxLayout(QBoxLayout::LeftToRight);
    _cards->setSpacing(16);
    column->addLayout(_cards, 1);

    // The settings card.
    _settingsCard = rawui::card(page, QStringLiteral("editRawSettingsCard"));
    _settingsCard->setFixedWidth(kSettingsCardWidth);
    auto* settings = new QVBoxLayout(_settingsCard);
    settings->setContentsMargins(16, 16, 16, 16);
    settings->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(rawui::iconTile(kTuneIcon, _settingsCard));
    _title = rawui::plainLabel(_settingsCard, QStringLiteral("editRawTitle"), theme().font(TextStyle::titleMedium));
    titleRow->addWidget(_title, 1);
    settings->addLayout(titleRow);

    // Each label is named name + "Label" and its line edit name + "Field"; refresh relies on this
    // pairing to name the fields for screen readers.
    const auto fieldRow = [&](QLabel*& label, const QString& name, TextInputSettings::Options options) {
        auto* row = new QHBoxLayout;
        label = rawui::plainLabel(_settingsCard, name + QStringLiteral("Label"), theme().font(TextStyle::bodyMedium));
        row->addWidget(label, 1);
        options.width = 140;
        options.height = 40;
        auto* field = new TextInputSettings(std::move(options), _settingsCard);
        field->setObjectName(name);
        field->lineEdit()->setObjectName(name + QStringLiteral("Field"));
        row->addWidget(field);
        settings->addLayout(row);
        return field;
    };
    // Typing in start or length drops a pending first tap, so the next tap starts a new range
    // instead of closing the old one.
    const auto endTaps = [this](const QString&) {
        _firstTapped.reset();
        requestRefresh();  // the field's text reaches its controller after this edit notice
    };
    // The name accepts letters, digits and underscores up to the tracker's limit, with a character
    // counter.
    fieldRow(_ipsLabel, QStringLiteral("rawIpsName"),
             {.allowedPattern = QStringLiteral("([a-zA-Z0-9_]*)"),
              .maxLength = TrackerData::kMaxIpsNameLength,
              .controller = _ipsName,
              .showCounter = true});
    fieldRow(_pgnLabel, QStringLiteral("rawPgn"),
             {.allowedPattern = QStringLiteral("([a-zA-Z0-9]*)"), .maxLength = 15, .controller = _pgn});
    fieldRow(_startLabel, QStringLiteral("rawStart"),
             {.allowedPattern = QStringLiteral("\\d"), .maxLength = 9, .onChanged = endTaps, .controller = _start});
    fieldRow(_lengthLabel, QStringLiteral("rawLength"),
             {.allowedPattern = QStringLiteral("\\d"), .maxLength = 9, .onChanged = endTaps, .controller = _length});

    _orderBox = rawui::box(_settingsCard, QStringLiteral("rawOrderBox"));
    auto* order = new QVBoxLayout(_orderBox);
    order->setContentsMargins(12, 10, 12, 10);
    _orderTitle = rawui::plainLabel(_orderBox, QStringLiteral("rawOrderTitle"), theme().font(TextStyle::labelLarge));
    order->addWidget(_orderTitle);
    auto* switchRow = new QHBoxLayout;
    _directLabel = rawui::plainLabel(_orderBox, QStringLiteral("rawDirectLabel"), theme().font(TextStyle::bodyMedium));
    _orderSwitch = new ToggleSwitch(_orderBox);
    _orderSwitch->setObjectName(QStringLiteral("rawOrderSwitch"));
    // The switch's request goes straight to setReverse, which also refetches the template for the
    // new order.
    connect(_orderSwitch, &ToggleSwitch::toggleRequested, this, &EditRawSensor::setReverse);
    _reverseLabel =
        rawui::plainLabel(_orderBox, QStringLiteral("rawReverseLabel"), theme().font(TextStyle::bodyMedium));
    switchRow->addWidget(_directLabel);
    switchRow->addStretch();
    switchRow->addWidget(_orderSwitch);
    switchRow->addStretch();
    switchRow->addWidget(_reverseLabel);
    order->addLayout(switchRow);
    settings->addWidget(_orderBox);
    // The byte-order box is shown only for scan types that offersByteOrder accepts, and is decided
    // once here.
    _orderBox->setVisible(offersByteOrder(_scanType));

    auto* infoBox = rawui::box(_settingsCard, QStringLiteral("rawInfoBox"));
    auto* info = new QVBoxLayout(infoBox);
    info->setContentsMargins(12, 10, 12, 10);
    _infoTitle = rawui::plainLabel(infoBox, QStringLiteral("rawInfoTitle"), theme().font(TextStyle::labelLarge));
    _infoText = rawui::plainLabel(infoBox, QStringLiteral("rawSelectionInfo"), theme().font(TextStyle::bodyMedium));
    info->addWidget(_infoTitle);
    info->addWidget(_infoText);
    settings->addWidget(infoBox);
    settings->addStretch();
    _cards->addWidget(_settingsCard, 0, Qt::AlignTop);

    // The grid card.
    _gridCard = rawui::card(page, QStringLiteral("editRawGridCard"));
    auto* gridBox = new QVBoxLayout(_gridCard);
    gridBox->setContentsMargins(8, 8, 8, 8);
    _gridScroll = new QScrollArea(_gridCard);
    _gridScroll->setObjectName(QStringLiteral("rawGridScroll"));
    _gridScroll->setFrameShape(QFrame::NoFrame);
    // The grid takes the card's width; it scrolls when its rows are higher than the card.
    _gridScroll->setWidgetResizable(true);
    _gridScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Transparent scroll area, viewport and grid let the card's background show behind the painted
    // cells.
    _gridScroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > #qt_scrollarea_viewport, QScrollArea > #qt_scrollarea_viewport > QWidget"
        " { background: transparent; }"));
    // The grid is created without a parent; setWidget puts it in the scroll area's viewport.
    _grid = new BitGridView;
    _gridScroll->setWidget(_grid);
    connect(_grid, &BitGridView::bitTapped, this, &EditRawSensor::onBitTap);
    gridBox->addWidget(_gridScroll);
    _cards->addWidget(_gridCard, 1);

    // The view's margins keep the row off its right and bottom edges.
    QHBoxLayout* buttons = sensorsui::buttonRow(sensorsui::RowMargins::none);
    buttons->addStretch();
    _doneButton = sensorsui::roundButton(
        QStringLiteral("rawDoneButton"), kDoneIcon, [this] { save(); }, this);
    _backButton = sensorsui::roundButton(
        QStringLiteral("editRawBackButton"), kBackIcon,
        [this] {
            // Without a callback the back button does nothing.
            if (_onBack) _onBack();
        },
        this);
    buttons->addWidget(_doneButton);
    buttons->addWidget(_backButton);
    outer->addLayout(buttons);
    (void)s;

    // The template and a proposed name are filled in before the first layout and refresh.
    initSensors();
    applyLayout();
}

const QList<Sensors>& EditRawSensor::catalogue() const {
    // A scan type with no catalogue gets an empty list, so callers always receive a valid
    // reference and no template is found.
    static const QList<Sensors> none;
    switch (rawCatalogueOf(_scanType)) {
    case RawCatalogue::ble:
        return _data.bleSensors;
    case RawCatalogue::can:
        return _data.canSensors;
    case RawCatalogue::canLog:
        return _data.canLogSensors;
    case RawCatalogue::none:
        break;
    }
    return none;
}

void EditRawSensor::initSensors() {
    // The search runs only while no template is held, so repeated refreshes reuse it; setReverse
    // clears it to force a new lookup. When rawTemplateGlobalId gives no id, the template stays
    // empty.
    if (!_template) {
        if (const auto id = rawTemplateGlobalId(_scanType, _reverse)) _template = findRawTemplate(catalogue(), *id);
    }
    // A name is proposed only into an empty field, so a typed name survives refreshes; no tracker
    // means no proposal.
    if (_ipsName->text().isEmpty() && _tracker) _ipsName->setText(proposeRawIpsName(*_tracker, _scanType));
}

// The range is always read from the two fields, so typing and tapping change the same state.
BitRange EditRawSensor::range() const { return BitRange::fromTexts(_start->text(), _length->text()); }

void EditRawSensor::onBitTap(int bit) {
    // The pending first tap goes into tapBit and its result comes back; the new start and length
    // replace the fields' text, and refreshNow redraws at once.
    const TapOutcome t = tapBit(_firstTapped, bit);
    _firstTapped = t.firstTapped;
    _start->setText(t.start);
    _length->setText(t.length);
    refreshNow();
}

void EditRawSensor::setReverse(bool reverse) {
    _reverse = reverse;
    // The template is cleared before initSensors, so the lookup uses the new byte order rather
    // than keeping the old entry.
    _template.reset();
    initSensors();
    refreshNow();
}

void EditRawSensor::save() {
    const AppLocalizations& t = l10n();
    // The range is checked before anything else; each problem shows its own error toast and
    // nothing is added.
    switch (checkRange(range())) {
    case RangeProblem::longerThan64:
        showToast(this, t.lengthOver64Bits(), ToastType::error);
        return;
    case RangeProblem::shorterThan1:
        showToast(this, t.lengthUnder1Bit(), ToastType::error);
        return;
    case RangeProblem::beyondPacket:
        showToast(this, t.lengthExceedsPacket(), ToastType::error);
        return;
    case RangeProblem::none:
        break;
    }
    // With a valid range but no tracker, save returns without a message.
    if (!_tracker) return;
    const TrackerSensors sensor = buildRawSensor({.scanType = _scanType,
                                                  .reverse = _reverse,
                                                  .templ = _template,
                                                  .ipsName = _ipsName->text(),
                                                  .pgn = _pgn->text(),
                                                  .start = _start->text(),
                                                  .length = _length->text()});
    // When handleAddSensorResult returns true, the name field gets a fresh proposal so the next
    // sensor does not start with the name just used.
    if (handleAddSensorResult(this, _tracker->addSensor(sensor))) {
        _ipsName->setText(proposeRawIpsName(*_tracker, _scanType));
        refreshNow();
    }
}

void EditRawSensor::refresh() {
    const AppLocalizations& t = l10n();
    // Each refresh retries the template and name lookup before the texts are set.
    initSensors();
    _title->setText(t.rawIpsNameLabel());
    _ipsLabel->setText(t.rawIpsNameLabel());
    // For BLE scans the id field is labelled as a MAC address, for any other scan type as a PGN.
    _pgnLabel->setText(_scanType == QStringLiteral("BLE") ? t.macAddressLabel() : t.pgnLabel());
    _startLabel->setText(t.startPositionLabel());
    _lengthLabel->setText(t.lengthLabel());
    _orderTitle->setText(t.bytesOrderLabel());
    _directLabel->setText(t.directLabel());
    _reverseLabel->setText(t.reverseLabel());
    _orderSwitch->setOn(_reverse);
    // Screen readers name each field and the switch by the label beside it.
    for (QLabel* label : {_ipsLabel, _pgnLabel, _startLabel, _lengthLabel})
        if (auto* field = findChild<QLineEdit*>(label->objectName().chopped(5) + QStringLiteral("Field")))
            field->setAccessibleName(label->text());
    _orderSwitch->setAccessibleName(t.bytesOrderLabel());
    _infoTitle->setText(t.selectionInfoTitle());
    const BitRange r = range();
    // A length below 1 shows the no-selection text; otherwise the text gives start, end and
    // length.
    _infoText->setText(r.length < 1 ? t.noBitsSelected() : t.bitsRange(r.start, r.end(), r.length));
    _doneButton->setAccessibleName(t.addSensorLabel());
    _backButton->setAccessibleName(t.backButton());

    // The rows are rebuilt from the payload on every refresh, because switching the byte order
    // changes them; each row label comes from that row's byteNumber.
    const QList<GridRow> rows = gridRows(_hex, _scanType, _reverse);
    QStringList columns, labels;
    for (int c = 0; c < 8; ++c) columns << t.bitLabel(c);
    for (const GridRow& row : rows) labels << t.dataByteLabel(row.byteNumber);
    _grid->setRows(rows, t.bitIndexHeader(), columns, t.valHeader(), labels);
    // The selection is set after the rows; setSelection ignores an unchanged range, so this
    // refresh does not restart the fade.
    _grid->setSelection(r);
}

void EditRawSensor::resizeEvent(QResizeEvent* event) {
    // The base class handles the resize first, then the cards are rearranged for the new width.
    Screen::resizeEvent(event);
    applyLayout();
}

void EditRawSensor::applyLayout() {
    const bool wide = width() >= kWideLayoutWidth;
    // Returns early only when the width class is unchanged and the layout's direction already
    // matches it.
    if (wide == _wide && _cards->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom)) return;
    _wide = wide;
    _cards->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        // Wide: the settings card keeps its fixed width and stays at the top, and the grid card's
        // height is left free to follow the row.
        _settingsCard->setFixedWidth(kSettingsCardWidth);
        _gridCard->setMinimumHeight(0);
        _gridCard->setMaximumHeight(QWIDGETSIZE_MAX);
        _cards->setAlignment(_settingsCard, Qt::AlignTop);
    } else {
        // Narrow: the settings card may span the whole width, and the grid card gets a fixed
        // height so the grid scrolls inside it.
        _settingsCard->setMinimumWidth(0);
        _settingsCard->setMaximumWidth(QWIDGETSIZE_MAX);
        _gridCard->setFixedHeight(kNarrowGridHeight);
        _cards->setAlignment(_settingsCard, Qt::Alignment());
    }
}

}  // namespace morvel
