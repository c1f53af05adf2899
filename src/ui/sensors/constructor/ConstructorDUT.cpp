/*
 * Builds the screen that adds one DUT sensor to a tracker: a card with the count of free slots, an
 * address field of up to three digits, a type drop-down, and add and back buttons. refresh()
 * rewrites every text in the current language and recomputes the free slot count; setType stores
 * the choice and refreshes. The add button starts addSensorSteps as a screen flow gated by
 * _adding. That flow checks free slots, then the address, then the template, and stops at the
 * first failure with a dialog or a toast. The address and type fields sit side by side or stacked
 * depending on the width, which is checked again on each resize.
 */
#include "ConstructorDUT.h"

#include "state/Data.h"
#include "state/Feedback.h"
#include "model/Log.h"
#include "kit/Buttons.h"
#include "sensors/SensorsButtons.h"
#include "kit/Dialogs.h"
#include "kit/InputFields.h"
#include "sensors/catalogue/HandleAddSensorResult.h"
#include "sensors/raw/RawUi.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

namespace morvel {

namespace {

// Glyph codes handed to iconTile and roundButton.
constexpr char16_t kSensorsIcon = 0xe51e, kInventoryIcon = 0xe179, kTagIcon = 0xe9ef, kAddIcon = 0xe145,
                   kBackIcon = 0xe5c4;

}  // namespace

ConstructorDUT::ConstructorDUT(Data& data, TrackerDataPtr tracker, std::function<void()> onBack, QWidget* parent)
    : Screen(parent), _data(data), _tracker(std::move(tracker)), _onBack(std::move(onBack)),
      _address(new TextController(this)) {
    setObjectName(QStringLiteral("constructorDut"));
    // Starts at 1, the same text as the placeholder.
    _address->setText(QStringLiteral("1"));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dutScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // page has no parent yet; setWidget gives it to the scroll area.
    auto* page = new QWidget;
    scroll->setWidget(page);
    // The tab's one margin all round: the back button stands in the corner of every sensors view.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(sensorsui::kViewMargin, sensorsui::kViewMargin, sensorsui::kViewMargin,
                              sensorsui::kRowMargin);
    outer->setSpacing(sensorsui::kRowMargin);
    outer->addWidget(scroll, 1);

    auto* pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(0, 0, 0, 0);
    auto* centre = new QHBoxLayout;
    pageBox->addLayout(centre);
    // The stretch keeps the card at the top when the page is taller than its content.
    pageBox->addStretch();
    auto* card = rawui::card(page, QStringLiteral("dutCard"));
    card->setMaximumWidth(kCardMaxWidth);
    centre->addWidget(card);

    auto* form = new QVBoxLayout(card);
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(20);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(rawui::iconTile(kSensorsIcon, card, 44));
    _title = rawui::plainLabel(card, QStringLiteral("dutTitle"), theme().font(TextStyle::titleLarge));
    header->addWidget(_title, 1);
    form->addLayout(header);

    auto* info = new QHBoxLayout;
    info->setSpacing(10);
    info->addWidget(rawui::iconTile(kInventoryIcon, card, 32));
    _availableLabel = rawui::plainLabel(card, QStringLiteral("dutAvailableLabel"), theme().font(TextStyle::bodyLarge));
    _availableCount =
        rawui::plainLabel(card, QStringLiteral("dutAvailableCount"), theme().font(TextStyle::titleMedium));
    info->addWidget(_availableLabel);
    info->addWidget(_availableCount);
    info->addStretch();
    form->addLayout(info);

    // Made without a parent layout so applyLayout can switch its direction between a row and a
    // column.
    _fields = new QBoxLayout(QBoxLayout::LeftToRight);
    _fields->setSpacing(20);
    // Adds an icon, a label and the field as one column of _fields with equal stretch. label is
    // taken by reference so the member pointer gets filled in.
    const auto fieldColumn = [&](char16_t icon, QLabel*& label, const QString& name, QWidget* field) {
        auto* column = new QVBoxLayout;
        column->setSpacing(8);
        auto* labelRow = new QHBoxLayout;
        labelRow->setSpacing(8);
        labelRow->addWidget(rawui::iconTile(icon, card, 28));
        label = rawui::plainLabel(card, name, theme().font(TextStyle::labelLarge));
        labelRow->addWidget(label, 1);
        column->addLayout(labelRow);
        column->addWidget(field);
        _fields->addLayout(column, 1);
    };
    // Only digits are typed, at most three; the validator accepts a text only when parseDutAddress
    // accepts it.
    _addressField = new TextInputSettings({.allowedPattern = QStringLiteral("\\d"),
                                           .maxLength = 3,
                                           .height = 45,
                                           .validator = [](const QString& text) -> std::optional<QString> {
                                               if (parseDutAddress(text)) return std::nullopt;
                                               return QString();  // marks the field, with no words
                                           },
                                           .controller = _address},
                                          card);
    _addressField->setObjectName(QStringLiteral("dutAddress"));
    _addressField->lineEdit()->setObjectName(QStringLiteral("dutAddressField"));
    _addressField->lineEdit()->setPlaceholderText(QStringLiteral("1"));
    fieldColumn(kTagIcon, _addressLabel, QStringLiteral("dutAddressLabel"), _addressField);

    _typeField = new DropDownSetting(std::nullopt, 45, std::nullopt, {}, nullptr, card);
    _typeField->setObjectName(QStringLiteral("dutType"));
    _typeField->comboBox()->setObjectName(QStringLiteral("dutTypeCombo"));
    // Maps the shown label back to its kind by comparing it with each kind's label; a label that
    // matches none leaves the type as it was.
    _typeField->setOnChanged([this](const QString& label) {
        for (DutSensorType kind : dutKinds())
            if (dutKindLabel(kind) == label) setType(kind);
    });
    fieldColumn(kSensorsIcon, _typeLabel, QStringLiteral("dutTypeLabel"), _typeField);
    form->addLayout(_fields);

    // The view's margins keep the row off its right and bottom edges.
    QHBoxLayout* buttons = sensorsui::buttonRow(sensorsui::RowMargins::none);
    buttons->addStretch();
    _addButton = sensorsui::roundButton(
        QStringLiteral("dutAddButton"), kAddIcon, [this] { (void)addSensor(); }, this);
    _backButton = sensorsui::roundButton(
        QStringLiteral("dutBackButton"), kBackIcon,
        [this] {
            if (_onBack) _onBack();
        },
        this);
    buttons->addWidget(_addButton);
    buttons->addWidget(_backButton);
    outer->addLayout(buttons);

    // Sets the fields' direction for the starting width before any resize arrives.
    applyLayout();
}

void ConstructorDUT::setType(DutSensorType type) {
    _type = type;
    // Refreshes at once, so the drop-down is rebuilt with the new kind as its current item.
    refreshNow();
}

void ConstructorDUT::refresh() {
    const AppLocalizations& t = l10n();
    _title->setText(t.addSensorLabel());
    _availableLabel->setText(t.availableSensorsCount());
    // Without a tracker the count shows 0.
    _availableCount->setText(QString::number(_tracker ? DutSensorFactory::availableSlots(_tracker->sensors) : 0));
    _addressLabel->setText(t.networkAddressLabel());
    _typeLabel->setText(t.sensorTypeLabel());
    QStringList labels;
    for (DutSensorType kind : dutKinds()) labels << dutKindLabel(kind);
    // The items are rebuilt on every refresh, with the current kind's label as the selection.
    _typeField->setItems(labels, dutKindLabel(_type));
    _addressField->lineEdit()->setAccessibleName(t.networkAddressLabel());
    _typeField->comboBox()->setAccessibleName(t.sensorTypeLabel());
    _addButton->setAccessibleName(t.addSensorLabel());
    _backButton->setAccessibleName(t.backButton());
}

QCoro::Task<> ConstructorDUT::addSensor() {
    // _adding is the flow's gate, and its errors are logged under constructor_dut.
    FlowFrame frame{.gate = &_adding, .errorLog = flowErrorLog(QStringLiteral("constructor_dut"))};
    return runScreenFlow(this, std::move(frame), [this](ScreenFlow& flow) { return addSensorSteps(flow); });
}

// A refusal is said in a dialog (or a toast); no second sensor is added while the dialog is open.
QCoro::Task<> ConstructorDUT::addSensorSteps(ScreenFlow&) {
    // Without a tracker the press does nothing.
    if (!_tracker) co_return;
    const AppLocalizations& t = l10n();
    // Free slots are checked first, so a full tracker is reported even when the address is also
    // bad.
    if (DutSensorFactory::availableSlots(_tracker->sensors) == 0) {
        co_await AppDialogs::error(this, t.maxFlsSensors(), t.errorTitle());
        co_return;
    }
    const std::optional<int> address = parseDutAddress(_address->text());
    if (!address) {
        co_await AppDialogs::error(this, t.networkAddressRange(), t.errorTitle());
        co_return;
    }
    // The template is looked up in the full catalogue by type. A missing template is logged and
    // shown as a toast, not as a dialog.
    const std::optional<Sensors> templ = findDutTemplate(_data.allSensors, _type);
    if (!templ) {
        log(QStringLiteral("[constructor_dut] ERROR: the catalogue has no template %1").arg(dutGlobalId(_type)));
        showToast(this, t.dutTemplateMissing(), ToastType::error);
        co_return;
    }
    // Builds the sensor from the parsed address, the type and the template. On failure the reason
    // is logged and shown in a dialog; with no error object the reason is empty.
    const DutBuildResult built = DutSensorFactory::build({.address = *address, .type = _type}, *templ);
    if (!built.ok()) {
        const QString reason = built.error ? built.error->toString() : QString();
        log(QStringLiteral("[constructor_dut] ERROR: ") + reason);
        co_await AppDialogs::error(this, t.dutSensorNotBuilt(reason), t.errorTitle());
        co_return;
    }
    // The tracker's own result is shown as a toast. Only a success refreshes the screen, so the
    // free count drops, e.g. from 3 to 2.
    if (handleAddSensorResult(this, _tracker->addSensor(*built.sensor))) refreshNow();
}

void ConstructorDUT::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    applyLayout();
}

void ConstructorDUT::applyLayout() {
    // At kSideBySideWidth or wider the two fields sit side by side; below it they are stacked.
    const bool side = width() >= kSideBySideWidth;
    // Skips setDirection when both the remembered state and the layout already match, so a resize
    // that crosses no threshold changes nothing.
    if (side == _sideBySide && _fields->direction() == (side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    _sideBySide = side;
    _fields->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

}  // namespace morvel
