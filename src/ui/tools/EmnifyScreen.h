#pragma once
// The Sim card tab of a device whose SIM card the device server manages: the operator and the
// connectivity state, this month's data and SMS counters, the card's state (enabled or disabled,
// changed on the server) with a connectivity reset, and two limit choices kept in the
// application only. Everything shown lives in the selected device's SIM data.

#include "kit/Screen.h"
#include "kit/ScreenFlow.h"

#include <QCoro/QCoroTask>

class QComboBox;
class QLabel;
class QPushButton;

namespace morvel {

class Data;

// The operator and, after a blank, the connectivity description, wrapped to the width; the
// description in the success colour when it is "online" in any case, else in the error colour.
// Drawn as plain text.
class SimOperatorText : public QWidget {
    Q_OBJECT
public:
    explicit SimOperatorText(QWidget* parent = nullptr);
    void setTexts(const QString& simOperator, const QString& description);
    QString simOperator() const { return _operator; }
    QString description() const { return _description; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _operator, _description;
};

class EmnifyScreen : public Screen {
    Q_OBJECT
public:
    // The composition's size where the tab has the room, centred in the tab. A narrower tab
    // narrows it down to kMinWidth: the right panel comes closer and the card art between the
    // panels shrinks, so that it fits the tab without scrolling sideways.
    static constexpr int kWidth = 810;
    static constexpr int kMinWidth = 560;
    static constexpr int kHeight = 600;

    explicit EmnifyScreen(Data& data, QWidget* parent = nullptr);

    // The flows the controls run. changeState stores the picked state at once and puts the
    // previous one back when the server refuses it.
    QCoro::Task<> changeState(QString state);
    QCoro::Task<> resetCard();
    bool isBusy() const { return _flows.isBusy(); }
    // The right panel of the picture (operator, Reset, limits), in the composition's coordinates.
    QRect rightPanel() const;

protected:
    void refresh() override;
    // The state's SIM calls; replaceable where a test needs them to fail by an error.
    virtual QCoro::Task<bool> sendState(QString simId, QString state);
    virtual QCoro::Task<bool> sendReset(QString simId);

private:
    QComboBox* dropDown(const QString& name, QWidget* parent);
    QWidget* counterBlock(const QString& name, int lineWidth, QLabel*& received, QLabel*& sent, QLabel*& total);
    void onLimitPicked(QComboBox* box, bool sms);
    void placeRightPanel();
    QCoro::Task<> changeStateSteps(ScreenFlow& flow, QString state);
    QCoro::Task<> resetCardSteps(ScreenFlow& flow);

    Data& _data;
    FlowGate _flows;
    QWidget* _card = nullptr;
    SimOperatorText* _operator = nullptr;
    QComboBox* _state;
    QPushButton* _reset = nullptr;
    QLabel* _smsLimitLabel = nullptr;
    QComboBox* _smsLimit = nullptr;
    QLabel* _trafficLimitLabel = nullptr;
    QComboBox* _trafficLimit = nullptr;
    QWidget* _dataBlock;
    QLabel *_volumeRX, *_volumeTX, *_volume;
    QWidget* _smsBlock;
    QLabel *_smsRX, *_smsTX, *_sms;
    QLabel* _tariff;
};

}  // namespace morvel
