#pragma once
// The sensor editor: edits one sensor of the opened device on a working copy. The catalogue
// fields that place the value in the raw data (PGN or MAC address, start bit, length) are shown
// read-only; the IPS name, mode, view function, limits, averaging and hold time are edited. Save
// checks the name and the hold time and writes the edits into the device's own record; Back
// drops the copy.

#include "state/TextController.h"
#include "model/TrackerData.h"
#include "kit/Screen.h"

#include <functional>

class QLabel;
class QScrollArea;

namespace morvel {

class Data;
class DropDownSetting;
class IconButtonBackground;
class TextInputSettings;

class EditSensor : public Screen {
    Q_OBJECT
public:
    // Below this height the panels scroll.
    static constexpr int kStillHeight = 520;

    EditSensor(Data& data, TrackerDataPtr tracker, TrackerSensorsPtr sensor, std::function<void()> onBack,
               QWidget* parent = nullptr);

    const TrackerSensors& localSensor() const { return _local; }
    // Checks the name and the hold time, writes the edits and goes back; false when refused.
    bool saveSensor();

protected:
    void refresh() override;

private:
    TextInputSettings* field(const QString& name, const QString& pattern, TextController& controller, bool counter,
                             std::function<bool(const QString&)> inError,
                             std::function<void(const QString&)> onEdited = {});
    void pickView(const QString& name);
    void pickMode(const QString& label);

    Data& _data;
    TrackerDataPtr _tracker;
    TrackerSensorsPtr _sensor;
    std::function<void()> _onBack;
    TrackerSensors _local;

    TextController _ipsController;
    TextController _averagingController;
    TextController _holdTimeController;
    TextController _lowerLimitController;
    TextController _upperLimitController;

    QScrollArea* _scroll;
    QLabel* _sensorsTitle;
    QLabel* _settingsTitle;
    QLabel* _pgnLabel;
    QLabel* _pgnValue;
    QLabel* _startLabel;
    QLabel* _startValue;
    QLabel* _lengthLabel;
    QLabel* _lengthValue;
    QList<QLabel*> _rowLabels;
    TextInputSettings* _ips;
    DropDownSetting* _mode;
    DropDownSetting* _view;
    TextInputSettings* _lower;
    TextInputSettings* _upper;
    TextInputSettings* _averaging;
    TextInputSettings* _holdTime;
    IconButtonBackground* _back;
    IconButtonBackground* _save;
};

}  // namespace morvel
