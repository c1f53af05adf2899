/*
 * Keeps one sensor view at a time in a column with no margins or spacing, chosen by the view mode.
 * showView removes the old view and builds the new one through buildView. buildView wires each
 * view's callbacks back to this screen through a guarded pointer, so a callback that fires after
 * the screen is gone does nothing. The device's partition map, looked up in the config from its
 * version string, gives the category flags; these are worked out again before each view is built
 * and on each refresh. refreshDeviceSensors rereads the device's sensor table under a wait overlay
 * and reports a failed read with a toast.
 */
#include "SensorsScreen.h"

#include "state/Data.h"
#include "state/device/DeviceSession.h"
#include "model/Parsers.h"
#include "state/ServerCalls.h"
#include "EditSensor.h"
#include "SensorsMainListView.h"
#include "SensorsAddViews.h"
#include "constructor/ConstructorDUT.h"
#include "raw/EditRawSensor.h"
#include "raw/RawSensors.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace morvel {

// Indexed by the mode's integer value, so the names follow the order of the enum's values; a mode
// whose value is 2 gives "SensorsViewMode.editSensor".
QString sensorsViewModeText(SensorsViewMode mode) {
    static const char* const names[] = {"mainList",      "addCategoryMenu", "editSensor",
                                        "simpleSensors", "scannedSensors",  "constructorDut",
                                        "rawSensors",    "editRawSensor",   "tachoSensors"};
    return QStringLiteral("SensorsViewMode.") + QLatin1String(names[int(mode)]);
}

// Gives an empty map when there is no config or the version has no '/'. The first piece is the
// hardware and the second the firmware, both with all whitespace removed, so "HW 2.1/FW 3" looks
// up "HW2.1" and "FW3"; any pieces after the second are ignored.
McuMap devicePartitions(const std::optional<Config>& config, const QString& version, const QString& mcuVersion) {
    if (!config) return {};
    const QStringList pieces = version.split(QLatin1Char('/'));
    if (pieces.size() < 2) return {};
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    QString hardware = pieces[0];
    QString firmware = pieces[1];
    hardware.remove(blanks);
    firmware.remove(blanks);
    return config->getPartition(hardware, firmware, mcuVersion);
}

// Each flag is true exactly when the map has a partition of that name, so an empty map gives all
// flags false.
SensorCategoryFlags categoryFlags(const McuMap& partitions) {
    return {
        .hasStandard = partitions.has(QStringLiteral("standard")),
        .hasCan = partitions.has(QStringLiteral("can")),
        .hasCan2 = partitions.has(QStringLiteral("can2")),
        .hasBle = partitions.has(QStringLiteral("ble")),
        .hasFls = partitions.has(QStringLiteral("fls")),
        .hasCanLog = partitions.has(QStringLiteral("canlog")),
        .hasTacho = partitions.has(QStringLiteral("tacho")),
    };
}

SensorsScreen::SensorsScreen(Data& data, QWidget* parent) : Screen(parent), _data(data), _host(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("sensorsScreen"));
    _host->setContentsMargins(0, 0, 0, 0);
    _host->setSpacing(0);
    watch(&_data, &Data::changed);
    // Builds the view for the initial mode at once, so the screen is never shown without a view.
    showView(_viewMode);
}

SensorsScreen::~SensorsScreen() = default;

int SensorsScreen::viewHeight() const {
    const QWidget* w = window();
    // The window's height less 170, never below 0: a window 150 high gives 0. The screen's own
    // height is used when it has no window.
    return std::max(0, (w ? w->height() : height()) - 170);
}

int SensorsScreen::viewWidth() const {
    const QWidget* w = window();
    return w ? w->width() : width();
}

void SensorsScreen::setViewMode(SensorsViewMode mode) {
    _viewMode = mode;
    // The view is rebuilt at once, and the refresh that follows fills it with the current data.
    showView(mode);
    requestRefresh();
}

void SensorsScreen::setToSensorPage() { setViewMode(SensorsViewMode::mainList); }

void SensorsScreen::setToEditRawPage(const QString& id, const QString& hex, const QString& scanType,
                                     std::function<void()> back) {
    rawSensorId = id;
    rawSensorHex = hex;
    rawSensorType = scanType;
    // A caller may give its own way back; otherwise going back returns to the raw sensor list,
    // provided the screen still exists.
    if (back) {
        rawSensorBack = std::move(back);
    } else {
        const QPointer<SensorsScreen> self = this;
        rawSensorBack = [self] {
            if (self) self->setViewMode(SensorsViewMode::rawSensors);
        };
    }
    setViewMode(SensorsViewMode::editRawSensor);
}

void SensorsScreen::updateCategories() {
    const TrackerDataPtr& device = _data.selectedTracker;
    // Without a selected device the map is empty and every category flag is false.
    _partitions = device ? devicePartitions(_data.config, device->version, device->statuses.mcuVer) : McuMap{};
    _flags = categoryFlags(_partitions);
}

void SensorsScreen::showView(SensorsViewMode mode) {
    // A view is built with the categories of the device as they are now.
    updateCategories();
    // The focus in the view that goes moves into the one that comes, not to the app bar.
    const QWidget* focused = QApplication::focusWidget();
    // Checked before the old view is hidden and removed, because after that the focused widget may
    // no longer be inside it.
    const bool focusInView = _view && focused && _view->isAncestorOf(focused);
    if (_view) {
        _view->hide();
        _host->removeWidget(_view);
        // Deleted later rather than at once, because this call can come from a callback of the
        // view itself (its add or edit button), which is still running.
        _view->deleteLater();
    }
    _view = buildView(mode);
    _view->setParent(this);
    _host->addWidget(_view);
    fitViewBox();
    _view->show();
    // Walks the focus chain from the new view and stops on leaving it or wrapping back to it. The
    // first visible, enabled widget that takes Tab focus gets the focus.
    if (focusInView)
        for (QWidget* w = _view->nextInFocusChain(); w && w != _view && _view->isAncestorOf(w);
             w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
}

void SensorsScreen::fitViewBox() {
    // Every view fills the page, the constructor too, so that the round buttons at the foot of
    // each view stand in the same corner of the tab.
    if (!_view) return;
    // Clears any height limits so the view stretches with the layout to the full height of the
    // page.
    _view->setMinimumHeight(0);
    _view->setMaximumHeight(QWIDGETSIZE_MAX);
}

void SensorsScreen::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    fitViewBox();
}

QCoro::Task<> SensorsScreen::refreshDeviceSensors() {
    // A read that fails leaves the list as it was; the user hears that it was not read.
    const TrackerDataPtr device = _data.selectedTracker;
    // The failure text is built when a failure happens, from the device captured at the start. A
    // change of selection during the read still names the device that was read, or the
    // not-connected text if there was none.
    FlowFrame frame{
        .errorLog = QStringLiteral("[sensors_page] onRefresh error: "),
        .failure = FlowFailure::toast,
        .failureText = [data = &_data,
                        device] { return device ? data->session().notReadText(*device) : l10n().deviceNotConnected(); },
        .failureToastDuration = std::chrono::milliseconds(1000)};
    return runScreenFlow(this, std::move(frame),
                         [this, device](ScreenFlow& flow) { return refreshDeviceSensorsSteps(flow, device); });
}

QCoro::Task<> SensorsScreen::refreshDeviceSensorsSteps(ScreenFlow& flow, TrackerDataPtr device) {
    Data& data = _data;
    // With no device there is nothing to read, and no overlay is shown.
    if (!device) co_return;
    flow.showOverlay(l10n().pleaseWait());
    const SensorRefresh refreshed = co_await data.session().refreshSensorTable(this, device);
    flow.endUnlessShown();
    // Both a successful read and any other outcome that is not a failure end here quietly.
    if (refreshed != SensorRefresh::failed) co_return;
    // A failed read is not an empty table: the list stays, or the next upload would erase the
    // device's sensors.
    flow.settle();
    showToast(this, data.session().notReadText(*device), ToastType::error, std::chrono::milliseconds(1000));
}

void SensorsScreen::refresh() {
    // A copy of the flags from before, so it can be seen whether the partition map changed them.
    const SensorCategoryFlags before = _flags;
    updateCategories();
    // The menu's cards are those of the device's categories: when these change (the partition
    // map arrives, the device's version changes), the menu is made anew with the new cards.
    if (_viewMode == SensorsViewMode::addCategoryMenu && !(_flags == before)) showView(_viewMode);
    updateCatalogueRows();
    // Only views that are Screens are asked to refresh; other views are left as they are.
    if (auto* screen = qobject_cast<Screen*>(_view.data())) screen->requestRefresh();
}

QList<DeviceSensorRow> SensorsScreen::deviceRows() const {
    const TrackerDataPtr& device = _data.selectedTracker;
    if (!device) return {};
    // Rows are filtered by the current search text; sensors missing from the catalogue take the
    // localized unknown name, in the data's language.
    return deviceSensorRows(*device, _data.allSensors, sensorSearchController.text(),
                            {.language = _data.locale, .unknown = l10n().unknownSensorName()});
}

QWidget* SensorsScreen::buildView(SensorsViewMode mode) {
    switch (mode) {
    case SensorsViewMode::mainList: {
        // Each callback holds a guarded pointer, because the view may call it after this screen
        // has been destroyed.
        const QPointer<SensorsScreen> self = this;
        return new SensorsMainListView(_data,
                                       {.searchController = &sensorSearchController,
                                        .rows = [self] { return self ? self->deviceRows() : QList<DeviceSensorRow>{}; },
                                        .onSearchChanged =
                                            [self](const QString&) {
                                                if (self) self->requestRefresh();
                                            },
                                        .onRefresh =
                                            [self] {
                                                if (self) self->refreshDeviceSensors();
                                            },
                                        .onAdd =
                                            [self] {
                                                if (self) self->setViewMode(SensorsViewMode::addCategoryMenu);
                                            },
                                        .onEdit =
                                            [self](const TrackerSensorsPtr& sensor) {
                                                if (!self) return;
                                                // The very record of the device's list: the editor works on a copy of it.
                                                self->_data.selectedSensor = sensor;
                                                self->setViewMode(SensorsViewMode::editSensor);
                                            },
                                        .onDelete =
                                            [self](const TrackerSensorsPtr& sensor) {
                                                // Deletes nothing while no device is selected.
                                                if (self && self->_data.selectedTracker)
                                                    self->_data.removeDeviceSensor(self->_data.selectedTracker, sensor);
                                            }});
    }
    case SensorsViewMode::addCategoryMenu:
        // The category menu, the simple, scanned and tacho views are all built by
        // buildAddSensorView, which receives the mode.
        return buildAddSensorView(*this, mode);
    case SensorsViewMode::editSensor: {
        const QPointer<SensorsScreen> self = this;
        return new EditSensor(_data, _data.selectedTracker, _data.selectedSensor, [self] {
            if (self) self->setToSensorPage();
        });
    }
    case SensorsViewMode::simpleSensors:
        return buildAddSensorView(*this, mode);
    case SensorsViewMode::scannedSensors:
        return buildAddSensorView(*this, mode);
    case SensorsViewMode::constructorDut: {
        const QPointer<SensorsScreen> self = this;
        // Leaving the constructor returns to the category menu, not to the main list.
        return new ConstructorDUT(_data, _data.selectedTracker, [self] {
            if (self) self->setViewMode(SensorsViewMode::addCategoryMenu);
        });
    }
    case SensorsViewMode::rawSensors: {
        const QPointer<SensorsScreen> self = this;
        return new RawSensors(
            _data,
            [self] {
                if (self) self->setViewMode(SensorsViewMode::scannedSensors);
            },
            [self](QString id, QString hex, QString scanType, std::function<void()> back) {
                if (self) self->setToEditRawPage(id, hex, scanType, std::move(back));
            },
            _data.scanState().scanType,
            [self] {
                if (self) self->setViewMode(SensorsViewMode::rawSensors);
            });
    }
    case SensorsViewMode::editRawSensor: {
        const QPointer<SensorsScreen> self = this;
        // Built from the raw id, hex and scan type stored by setToEditRawPage, which must run
        // before this mode is shown.
        return new EditRawSensor(
            _data, rawSensorId, rawSensorHex, rawSensorType,
            [self] {
                // Goes back through whatever way back setToEditRawPage stored, the caller's own
                // one or the default.
                if (self && self->rawSensorBack) self->rawSensorBack();
            },
            _data.selectedTracker);
    }
    case SensorsViewMode::tachoSensors:
        return buildAddSensorView(*this, mode);
    }
    // Reached only by a mode that matches none of the cases, such as a value outside the enum.
    return new SensorsViewPlaceholder(mode);
}

SensorsViewPlaceholder::SensorsViewPlaceholder(SensorsViewMode mode, QWidget* parent)
    : Screen(parent), _mode(mode), _label(new QLabel(this)) {
    setObjectName(QStringLiteral("sensorsViewPlaceholder"));
    _label->setObjectName(QStringLiteral("sensorsViewPlaceholderTitle"));
    _label->setTextFormat(Qt::PlainText);
    auto* column = new QVBoxLayout(this);
    column->addWidget(_label);
    column->addStretch();
}

// The label gets its text on each refresh, not at construction, and shows the mode's name, such as
// "SensorsViewMode.mainList".
void SensorsViewPlaceholder::refresh() { _label->setText(sensorsViewModeText(_mode)); }

}  // namespace morvel
