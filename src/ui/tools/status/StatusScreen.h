#pragma once
// The live status of the selected device: a header with the online badge and "Refresh statuses",
// then four cards (device details, network and SIM card, navigation, server connection) in one
// column, or in two when the window is wider than 1200. It offers refreshing the statuses,
// rebooting the device, updating its firmware (through the device server, or over the COM port),
// copying the IMEI and the ICCID, and showing the GPS position on a web map.
//
// Every flow holds the loading overlay while it runs and, after each wait, goes on touching the
// screen only while the screen is still shown.

#include "kit/Screen.h"
#include "kit/ScreenFlow.h"
#include "tools/status/StatusRules.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace morvel {

class Data;
class GlyphButton;

namespace status {
class InfoRow;
class StatusBadge;
class StatusCard;
}  // namespace status

class StatusScreen : public Screen {
    Q_OBJECT
public:
    // `onUpdated` is called when a firmware update attempt has ended (while the screen is shown).
    explicit StatusScreen(Data& data, std::function<void()> onUpdated = {}, QWidget* parent = nullptr);

    // The number of card columns shown, and the column of each card (details, network,
    // navigation, server).
    int columns() const { return _columns; }
    QList<int> cardColumns() const { return _placed; }

    QCoro::Task<> refreshStatuses();
    QCoro::Task<> reboot();
    QCoro::Task<> updateFirmware();
    void copy(const QString& text);
    void showOnMap();

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCards();
    QCoro::Task<> refreshStatusesSteps(ScreenFlow& flow);
    QCoro::Task<> rebootSteps(ScreenFlow& flow);
    QCoro::Task<> updateFirmwareSteps(ScreenFlow& flow);

    Data& _data;
    std::function<void()> _onUpdated;
    int _columns = 1;
    QList<int> _placed;

    QLabel* _title;
    status::StatusBadge* _onlineBadge;
    QPushButton* _refreshButton;
    QWidget* _grid;
    QHBoxLayout* _gridRow;
    QList<QVBoxLayout*> _gridColumns;
    QList<status::StatusCard*> _cards;

    status::InfoRow *_model, *_description, *_imei, *_iccid, *_firmware, *_uptime;
    GlyphButton *_imeiCopy, *_iccidCopy, *_updateButton, *_rebootButton;
    status::InfoRow *_sim, *_gsm, *_gprs, *_operator;
    status::StatusBadge *_simBadge, *_gsmBadge, *_gprsBadge, *_signalBadge;
    QLabel* _operatorName;
    status::InfoRow *_gps, *_satellites, *_hdop, *_sync;
    GlyphButton* _mapButton;
    status::StatusBadge* _syncBadge;
    status::InfoRow *_server, *_connection, *_uploaded, *_downloaded, *_date;
    status::StatusBadge* _connectionBadge;
};

}  // namespace morvel
