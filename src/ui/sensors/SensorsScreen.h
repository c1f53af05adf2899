#pragma once
// The sensors tab of the management screen: one view at a time, chosen by SensorsViewMode, over
// the selected device's sensor table. The page keeps what its views share and what must survive a
// change of view (the mode, the two search texts, the scan type picked in the category menu, the
// catalogue rows with their ticks and scroll positions, the raw editor's parameters) and works out
// which sensor categories the device's hardware offers. Every change a view makes goes straight
// into the selected device's records or the state's scan fields; nothing reaches the tracker
// before the user uploads.
//
// The view host keeps exactly one view widget. A change of mode replaces it (the old one is hidden
// at once and deleted on the next turn of the event loop, so a view may switch the mode from its
// own button handler); a refresh of the page leaves the view in place and refreshes it.

#include "kit/Screen.h"
#include "kit/ScreenFlow.h"

#include "model/PartitionMap.h"
#include "SensorRows.h"
#include "model/Sensors.h"
#include "state/TextController.h"
#include "model/TrackerData.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace morvel {

class Data;

// The views of the sensors tab, in index order.
enum class SensorsViewMode {
    mainList,         // the device's sensor list
    addCategoryMenu,  // the category cards
    editSensor,       // the sensor editor of Data::selectedSensor
    simpleSensors,    // the simple-sensor catalogue table
    scannedSensors,   // the scanned-sensor view
    constructorDut,   // the fuel-level sensor constructor
    rawSensors,       // the raw bus data screen
    editRawSensor,    // the raw bit-range editor
    tachoSensors,     // the tachograph catalogue table
};

// "SensorsViewMode.<value>".
QString sensorsViewModeText(SensorsViewMode mode);

// Which sensor categories the device's hardware offers: one flag per partition key
// ("standard", "can", "can2", "ble", "fls", "canlog", "tacho").
struct SensorCategoryFlags {
    bool hasStandard = false;
    bool hasCan = false;
    bool hasCan2 = false;
    bool hasBle = false;
    bool hasFls = false;
    bool hasCanLog = false;
    bool hasTacho = false;
    bool operator==(const SensorCategoryFlags&) const = default;
};

// The partitions of a device: its version text ("<hardware> / <firmware>", split at every "/",
// the first two pieces with every blank removed) and MCU version looked up in the partition map.
// Empty without a map or with a version of fewer than two pieces.
McuMap devicePartitions(const std::optional<Config>& config, const QString& version, const QString& mcuVersion);
SensorCategoryFlags categoryFlags(const McuMap& partitions);

class SensorsScreen : public Screen {
    Q_OBJECT
public:
    explicit SensorsScreen(Data& data, QWidget* parent = nullptr);
    ~SensorsScreen() override;

    Data& data() const { return _data; }

    // ---- the page's state (read and written by the views through the actions below) ----
    SensorsViewMode viewMode() const { return _viewMode; }
    // The raw editor's parameters: identifier (PGN or MAC), hexadecimal payload, scan type, and
    // what its back action shows.
    QString rawSensorId;
    QString rawSensorHex;
    QString rawSensorType;
    std::function<void()> rawSensorBack = [] {};
    // The scan type picked in the category menu (at most one is true).
    bool scanCan = false;
    bool scanCan2 = false;
    bool scanBle = false;
    bool scanCanLog = false;
    // The rows of the two catalogue tables with their ticks.
    QList<ProxieSensor> simpleProxies;
    QList<ProxieSensor> tachoProxies;
    // The search texts of the device sensor list and of the scanned-sensor toolbar.
    TextController sensorSearchController;
    TextController scanSearchController;
    // The scroll positions of the two catalogue tables (vertical scroll bar values).
    int simpleScrollPosition = 0;
    int tachoScrollPosition = 0;

    // What the page worked out at its last build for the selected device.
    const McuMap& partitions() const { return _partitions; }
    const SensorCategoryFlags& flags() const { return _flags; }

    // The box of a view: the window's height less 170, and the window's width.
    int viewHeight() const;
    int viewWidth() const;

    // ---- actions ----
    // Shows the mode (a new view) and rebuilds the page.
    void setViewMode(SensorsViewMode mode);
    // Shows the device sensor list.
    void setToSensorPage();
    // Stores the raw editor's parameters and shows it; without a back action, back shows the raw
    // bus data screen.
    void setToEditRawPage(const QString& id, const QString& hex, const QString& scanType,
                          std::function<void()> back = {});
    // The bus scan of the picked scan type.
    QCoro::Task<> refreshScannedSensors();
    // Reads the device's sensor table again (under the overlay). A failed read keeps the list and
    // shows an error toast.
    QCoro::Task<> refreshDeviceSensors();

    // The device sensor list's rows: the selected device's sensors that pass the search.
    QList<DeviceSensorRow> deviceRows() const;

    // The view shown (null only while none is built).
    QWidget* view() const { return _view; }

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> refreshDeviceSensorsSteps(ScreenFlow& flow, TrackerDataPtr device);
    // Builds the view of a mode with what that mode is given.
    QWidget* buildView(SensorsViewMode mode);
    // Works out the catalogue tables' rows for the selected device (step of every build).
    void updateCatalogueRows();
    void showView(SensorsViewMode mode);
    // The partitions and category flags of the selected device.
    void updateCategories();
    // Gives the shown view the box its mode stands in.
    void fitViewBox();

    Data& _data;
    SensorsViewMode _viewMode = SensorsViewMode::mainList;
    McuMap _partitions;
    SensorCategoryFlags _flags;
    QPointer<QWidget> _view;
    QVBoxLayout* _host;
};

// Stands in the view host for a mode whose view is not built here.
class SensorsViewPlaceholder : public Screen {
    Q_OBJECT
public:
    explicit SensorsViewPlaceholder(SensorsViewMode mode, QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    SensorsViewMode _mode;
    QLabel* _label;
};

}  // namespace morvel
