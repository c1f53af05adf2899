#pragma once
// The fuel-level sensor constructor: a network address and one of three kinds, and the sensor
// the factory builds from the kind's catalogue template added to the device.

#include "ConstructorRules.h"
#include "model/TrackerData.h"
#include "kit/Screen.h"
#include "kit/ScreenFlow.h"

#include <QCoro/QCoroTask>

#include <functional>

class QBoxLayout;
class QLabel;

namespace morvel {

class Data;
class DropDownSetting;
class IconButtonBackground;
class TextController;
class TextInputSettings;

class ConstructorDUT : public Screen {
    Q_OBJECT
public:
    static constexpr int kCardMaxWidth = 760;
    // The two fields stand side by side from this width on.
    static constexpr int kSideBySideWidth = 680;

    ConstructorDUT(Data& data, TrackerDataPtr tracker, std::function<void()> onBack, QWidget* parent = nullptr);

    DutSensorType type() const { return _type; }
    void setType(DutSensorType type);
    bool fieldsSideBySide() const { return _sideBySide; }
    // The add button.
    QCoro::Task<> addSensor();

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> addSensorSteps(ScreenFlow& flow);
    void applyLayout();

    Data& _data;
    TrackerDataPtr _tracker;
    std::function<void()> _onBack;
    TextController* _address;
    DutSensorType _type = DutSensorType::fuelLevel;
    bool _sideBySide = true;
    FlowGate _adding;

    QLabel* _title;
    QLabel* _availableLabel;
    QLabel* _availableCount;
    QBoxLayout* _fields;
    QLabel* _addressLabel;
    TextInputSettings* _addressField;
    QLabel* _typeLabel;
    DropDownSetting* _typeField;
    IconButtonBackground* _addButton;
    IconButtonBackground* _backButton;
};

}  // namespace morvel
