#pragma once
// The raw bit-range editor: one raw payload of a bus scan as a grid of bits, a range chosen by two
// taps or typed as start and length, and a sensor reading that range added to the device.

#include "RawBitGrid.h"
#include "kit/Screen.h"

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QScrollArea;

namespace morvel {

class BitGridView;
class Data;
class IconButtonBackground;
class TextController;
class TextInputSettings;
class ToggleSwitch;

class EditRawSensor : public Screen {
    Q_OBJECT
public:
    // Side by side from this width on, one above the other below it.
    static constexpr int kWideLayoutWidth = 750;
    static constexpr int kSettingsCardWidth = 310;
    static constexpr int kNarrowGridHeight = 420;

    EditRawSensor(Data& data, QString id, QString hex, QString scanType, std::function<void()> onBack,
                  TrackerDataPtr tracker, QWidget* parent = nullptr);

    const QString& scanType() const { return _scanType; }
    bool reverse() const { return _reverse; }
    std::optional<int> firstTappedBit() const { return _firstTapped; }
    const std::optional<Sensors>& templateEntry() const { return _template; }
    BitRange range() const;
    bool isWide() const { return _wide; }

    // A tap on a bit cell.
    void onBitTap(int bit);
    // The byte-order switch.
    void setReverse(bool reverse);
    // The done button: checks the range, builds the sensor and adds it.
    void save();

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initSensors();
    void applyLayout();
    const QList<Sensors>& catalogue() const;

    Data& _data;
    QString _id, _hex, _scanType;
    std::function<void()> _onBack;
    TrackerDataPtr _tracker;

    std::optional<int> _firstTapped;
    bool _reverse = false;
    std::optional<Sensors> _template;
    bool _wide = true;

    TextController* _ipsName;
    TextController* _pgn;
    TextController* _length;
    TextController* _start;

    QScrollArea* _scroll;
    QBoxLayout* _cards;
    QWidget* _settingsCard;
    QWidget* _gridCard;
    QScrollArea* _gridScroll;
    BitGridView* _grid;
    QLabel* _title;
    QLabel* _ipsLabel;
    QLabel* _pgnLabel;
    QLabel* _startLabel;
    QLabel* _lengthLabel;
    QWidget* _orderBox;
    QLabel* _orderTitle;
    QLabel* _directLabel;
    QLabel* _reverseLabel;
    ToggleSwitch* _orderSwitch;
    QLabel* _infoTitle;
    QLabel* _infoText;
    IconButtonBackground* _doneButton;
    IconButtonBackground* _backButton;
};

}  // namespace morvel
