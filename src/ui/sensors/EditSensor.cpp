/*
 * Edits one sensor of a tracker on a scrolling screen with an info panel and a settings panel.
 * Edits go into _local, a copy of the sensor, and into text controllers bound to the fields. The
 * drop-downs change the copy and ask for a refresh, which sets every translated text and rebuilds
 * the drop-down items. saveSensor checks the name and hold time, writes the texts and the copy
 * into the real sensor, notifies the data and goes back. Limits are shown converted for the copy's
 * view function and are converted back when typed.
 */
#include "EditSensor.h"

#include "state/Data.h"
#include "EditSensorRules.h"
#include "state/Feedback.h"
#include "SensorRows.h"
#include "SensorsButtons.h"
#include "kit/GlyphLabel.h"
#include "kit/Buttons.h"
#include "kit/InputFields.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace morvel {

namespace {

// Code points drawn in the theme's icon font through glyphText.
constexpr char32_t kInfoGlyph = 0xe88e;
constexpr char32_t kTuneGlyph = 0xe429;
constexpr char32_t kBackGlyph = 0xe5c4;
constexpr char32_t kSaveGlyph = 0xe171;
constexpr int kLabelWidth = 140;
constexpr int kFieldHeight = 36;
// Every part is optional, so partial input such as "-", "." or "-1." is accepted while typing.
const QString kLimitPattern = QStringLiteral("-?(\\d+)?\\.?(\\d+)?");

// fromUcs4 takes a whole code point, so glyphs beyond 16 bits become a surrogate pair.
QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

QLabel* plainLabel(QWidget* parent, const QString& name, TextStyle style) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text, so names and values from the device are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::current().font(style));
    return label;
}

// A rounded panel with an icon and a title over its content.
QFrame* panel(QWidget* parent, const QString& name, char32_t icon, QLabel*& title, QVBoxLayout*& content) {
    const AppTheme& theme = AppTheme::current();
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The selector names the frame's object, so the border and background do not spread to its
    // child labels.
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(name, theme.scheme.surfaceContainerLow.name(), theme.scheme.outlineVariant.name()));
    content = new QVBoxLayout(frame);
    content->setContentsMargins(16, 12, 16, 16);
    content->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* glyph = new GlyphLabel(glyphText(icon), frame);
    glyph->setFont(AppTheme::face(FontFace::icons, 22));
    glyph->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none; }")
                             .arg(theme.scheme.primary.name()));
    // The title is handed back through the out parameter; refresh sets its text.
    title = plainLabel(frame, name + QStringLiteral("Title"), TextStyle::titleMedium);
    title->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
    head->addWidget(glyph);
    head->addWidget(title, 1);
    content->addLayout(head);
    return frame;
}

}  // namespace

EditSensor::EditSensor(Data& data, TrackerDataPtr tracker, TrackerSensorsPtr sensor, std::function<void()> onBack,
                       QWidget* parent)
    : Screen(parent), _data(data), _tracker(std::move(tracker)), _sensor(std::move(sensor)), _onBack(std::move(onBack)),
      _local(_sensor ? *_sensor : TrackerSensors{}) {
    setObjectName(QStringLiteral("editSensor"));
    const AppTheme& theme = this->theme();

    // The controllers are filled before the fields bound to them exist.
    _ipsController.setText(_local.ipsName);
    _averagingController.setText(_local.averaging);
    _holdTimeController.setText(_local.holdTime);
    // Shown values are the copy's limits converted for its present view function.
    _lowerLimitController.setText(limitToView(_local.viewFunction, _local.lowerLimit));
    _upperLimitController.setText(limitToView(_local.viewFunction, _local.upperLimit));

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("editSensorScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(_scroll);
    content->setMinimumHeight(kStillHeight);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Where the value lies in the raw data: shown, never edited.
    QVBoxLayout* sensorsBox = nullptr;
    column->addWidget(panel(content, QStringLiteral("editSensorInfoPanel"), kInfoGlyph, _sensorsTitle, sensorsBox));
    auto* badges = new QHBoxLayout;
    badges->setSpacing(12);
    // Fills label and value through its out parameters; the value is bold and can be selected for
    // copying.
    auto badge = [&](const QString& name, QLabel*& label, QLabel*& value) {
        auto* box = new QFrame(content);
        box->setObjectName(name);
        box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                               .arg(name, theme.scheme.surfaceContainerHighest.name()));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(12, 6, 12, 6);
        v->setSpacing(2);
        label = plainLabel(box, name + QStringLiteral("Label"), TextStyle::bodySmall);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme.scheme.onSurfaceVariant.name()));
        value = plainLabel(box, name + QStringLiteral("Value"), TextStyle::labelLarge);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(label);
        v->addWidget(value);
        badges->addWidget(box);
    };
    badge(QStringLiteral("badgePgn"), _pgnLabel, _pgnValue);
    badge(QStringLiteral("badgeStart"), _startLabel, _startValue);
    badge(QStringLiteral("badgeLength"), _lengthLabel, _lengthValue);
    badges->addStretch();
    // sensorsBox was set by the panel call above.
    sensorsBox->addLayout(badges);

    // The edited fields.
    QVBoxLayout* settingsBox = nullptr;
    column->addWidget(
        panel(content, QStringLiteral("editSensorSettingsPanel"), kTuneGlyph, _settingsTitle, settingsBox));
    auto row = [&](const QString& name, QWidget* field) {
        auto* line = new QHBoxLayout;
        auto* label = plainLabel(content, name + QStringLiteral("Label"), TextStyle::bodyLarge);
        label->setFixedWidth(kLabelWidth);
        // A label longer than its column (as some are in Ukrainian) wraps instead of being cut.
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
        // _rowLabels keeps the order of the row calls below, which refresh matches index by index
        // against its list of seven texts.
        _rowLabels << label;
        line->addWidget(label);
        line->addWidget(field, 1);
        settingsBox->addLayout(line);
    };
    auto empty = [](const QString& text) { return text.isEmpty(); };
    // The name accepts letters, digits and underscore only, is marked when empty, and alone shows
    // a counter.
    _ips = field(QStringLiteral("editIpsName"), QStringLiteral("([a-zA-Z0-9_]*)"), _ipsController, true, empty);
    // Created with no items; refresh fills them.
    _mode = new DropDownSetting(
        std::nullopt, kFieldHeight, std::nullopt, {}, [this](const QString& label) { pickMode(label); }, content);
    _mode->setObjectName(QStringLiteral("editModeFunction"));
    _view = new DropDownSetting(
        std::nullopt, kFieldHeight, std::nullopt, {}, [this](const QString& name) { pickView(name); }, content);
    _view->setObjectName(QStringLiteral("editViewFunction"));
    // A typed lower limit follows the copy, so that another view function shows it converted.
    _lower = field(QStringLiteral("editLowerLimit"), kLimitPattern, _lowerLimitController, false, empty,
                   [this](const QString& text) {
                       // An emptied field leaves the copy's lower limit as it was.
                       if (!text.isEmpty()) _local.lowerLimit = limitToDevice(_local.viewFunction, text);
                   });
    // The upper field has no edit handler, so a view change writes it anew from the copy's stored
    // upper limit.
    _upper = field(QStringLiteral("editUpperLimit"), kLimitPattern, _upperLimitController, false, empty);
    _averaging = field(QStringLiteral("editAveraging"), QStringLiteral("[0-9]"), _averagingController, false, empty);
    // Hold time is also marked when holdTimeRefused rejects it, the check that saveSensor repeats.
    _holdTime = field(QStringLiteral("editHoldTime"), QStringLiteral("[0-9]"), _holdTimeController, false,
                      [](const QString& text) { return text.isEmpty() || holdTimeRefused(text); });
    row(QStringLiteral("rowIpsName"), _ips);
    row(QStringLiteral("rowModeFunction"), _mode);
    row(QStringLiteral("rowViewFunction"), _view);
    row(QStringLiteral("rowLowerLimit"), _lower);
    row(QStringLiteral("rowUpperLimit"), _upper);
    row(QStringLiteral("rowAveraging"), _averaging);
    row(QStringLiteral("rowHoldTime"), _holdTime);
    // The stretch keeps the panels at the top when the screen is taller than they are.
    column->addStretch();
    _scroll->setWidget(content);

    _back = sensorsui::roundButton(
        QStringLiteral("editSensorBack"), kBackGlyph,
        [this] {
            if (_onBack) _onBack();
        },
        this);
    _save = sensorsui::roundButton(
        QStringLiteral("editSensorSave"), kSaveGlyph, [this] { saveSensor(); }, this);
    // The back button stands at the lower right corner, as in every view of the sensors tab; the
    // save button before it.
    sensorsui::layOutView(this, _scroll, {_save, _back});
}

TextInputSettings* EditSensor::field(const QString& name, const QString& pattern, TextController& controller,
                                     bool counter, std::function<bool(const QString&)> inError,
                                     std::function<void(const QString&)> onEdited) {
    // Every text field allows 7 characters. The validator turns the predicate into an empty
    // message, which marks the field without a text.
    auto* f = new TextInputSettings({.allowedPattern = pattern,
                                     .maxLength = 7,
                                     .height = kFieldHeight,
                                     .validator = [inError](const QString& text) -> std::optional<QString> {
                                         // Marked in the error colour, without a message.
                                         if (inError(text)) return QString();
                                         return std::nullopt;
                                     },
                                     .onChanged = std::move(onEdited),
                                     .controller = &controller,
                                     .showCounter = counter},
                                    this);
    f->setObjectName(name);
    f->lineEdit()->setObjectName(name + QStringLiteral("Field"));
    return f;
}

void EditSensor::pickMode(const QString& label) {
    // The copy stores the mode's code, and the refresh rebuilds the list and its shown label from
    // it.
    _local.modeFunction = modeCodeOfLabel(label);
    requestRefresh();
}

void EditSensor::pickView(const QString& name) {
    // The index comes from the full name list, not the offered one, and is stored as a decimal
    // string; an unknown name changes nothing.
    const qsizetype n = viewFunctionNames().indexOf(name);
    if (n < 0) return;
    _local.viewFunction = QString::number(n);
    // Both limits are written anew from the copy under the new view function.
    _lowerLimitController.setText(limitToView(_local.viewFunction, _local.lowerLimit));
    _upperLimitController.setText(limitToView(_local.viewFunction, _local.upperLimit));
    requestRefresh();
}

bool EditSensor::saveSensor() {
    // Without a sensor or tracker the save fails with no message.
    if (!_sensor || !_tracker) return false;
    // The duplicate-name check comes before the hold-time check, so a text failing both reports
    // only the name.
    switch (checkSensorSave(*_tracker, _sensor.get(), _ipsController.text(), _holdTimeController.text())) {
    case SensorSaveCheck::duplicateName:
        showToast(this, l10n().duplicateIpsName(), ToastType::error);
        return false;
    case SensorSaveCheck::refusedHoldTime:
        showToast(this, l10n().errorTitle(), ToastType::error);
        return false;
    case SensorSaveCheck::ok:
        break;
    }
    // The limit texts are passed as typed, in the current view's units, together with the copy
    // that holds the chosen mode and view.
    applySensorEdits(*_sensor, _local,
                     {.ipsName = _ipsController.text(),
                      .lowerLimit = _lowerLimitController.text(),
                      .upperLimit = _upperLimitController.text(),
                      .averaging = _averagingController.text(),
                      .holdTime = _holdTimeController.text()});
    // Listeners hear of the change before the screen goes back.
    _data.notifyListeners();
    if (_onBack) _onBack();
    return true;
}

void EditSensor::refresh() {
    const AppLocalizations& t = l10n();
    _sensorsTitle->setText(t.sensorsLabel());
    _settingsTitle->setText(t.settingsLabel());
    // A BLE sensor shows a MAC address label in place of the PGN label.
    _pgnLabel->setText(_local.sensorFunction == TrackerData::kBleFunction ? t.macAddressLabel() : t.pgnLabel());
    _pgnValue->setText(_local.pgn);
    _startLabel->setText(t.startPositionLabel());
    _startValue->setText(_local.startPos);
    _lengthLabel->setText(t.lengthLabel());
    _lengthValue->setText(_local.lenth);
    const QStringList labels = {t.ipsNameLabel(),    t.modeFunctionLabel(), t.viewFunctionLabel(), t.lowerLimitLabel(),
                                t.upperLimitLabel(), t.averagingLabel(),    t.holdTimeLabel()};
    // Seven rows were added, so each of the seven texts reaches its row.
    for (int i = 0; i < _rowLabels.size(); ++i) _rowLabels[i]->setText(labels[i]);
    _ips->lineEdit()->setAccessibleName(labels[0]);
    _mode->comboBox()->setAccessibleName(labels[1]);
    _view->comboBox()->setAccessibleName(labels[2]);
    _lower->lineEdit()->setAccessibleName(labels[3]);
    _upper->lineEdit()->setAccessibleName(labels[4]);
    _averaging->lineEdit()->setAccessibleName(labels[5]);
    _holdTime->lineEdit()->setAccessibleName(labels[6]);
    _back->setAccessibleName(t.backButton());
    _back->setToolTip(t.backButton());
    _save->setAccessibleName(t.saveButton());
    _save->setToolTip(t.saveButton());

    QStringList modes;
    // The offered modes depend on all sensors and this sensor's globalId, so the list is rebuilt
    // on every refresh.
    for (int code : offeredModeCodes(_data.allSensors, _local.globalId))
        modes << modeFunctionName(QString::number(code));
    _mode->setItems(modes, shownModeLabel(_local.modeFunction, modes));

    // A code outside the table (255 from a device) has no name: the box shows it as unknown.
    const QStringList views = availableViewFunctionNames(_local.transformFunction);
    const std::optional<QString> current = viewFunctionNameOf(_local.viewFunction);
    _view->setItems(views, current);
    // With no name for the stored code, the empty box shows the unknown-sensor text as its
    // placeholder.
    _view->comboBox()->setPlaceholderText(current ? *current : t.unknownSensorName());
    // Revalidating marks the fields again after their controllers were changed in code.
    for (TextInputSettings* f : {_ips, _lower, _upper, _averaging, _holdTime}) f->revalidate();
}

}  // namespace morvel
