#pragma once
// What the device status screen shows, decided without widgets: the texts and colours of every
// value, whether an update is offered and what it would update, the placement of the cards, and
// the address of the map search.

#include "model/Operators.h"
#include "model/TrackerData.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace morvel {

class AppLocalizations;

namespace status {

// The colour a value or badge is drawn in: the four status colours, and the outline colour of
// the theme (the header's "Offline").
enum class Tone { success, warning, error, info, outline };

struct Badge {
    QString text;
    Tone tone = Tone::error;
    bool operator==(const Badge&) const = default;
};

// The text a status field holds when the device reported nothing for it.
inline constexpr char kSentinel[] = "Device offline";

// Whether the field is the sentinel (compared without regard to case).
bool isSentinel(const QString& field);
// The field as shown: the catalogue's "Device offline" for the sentinel, any other text as it stands.
QString bySentinel(const QString& field, const AppLocalizations& t);

// The header badge: "Online" in the success colour for a device whose status is "online" (any
// case), else "Offline" in the outline colour.
Badge onlineBadge(const QString& deviceStatus, const AppLocalizations& t);
bool isOnline(const QString& deviceStatus);

Badge simBadge(const QString& sim, const AppLocalizations& t);
Badge gsmBadge(const QString& gsm, const AppLocalizations& t);
Badge gprsBadge(const QString& gprs, const AppLocalizations& t);
// None when the field is empty or the sentinel: the row then shows "Device offline" as text.
std::optional<Badge> syncBadge(const QString& gpsSync, const AppLocalizations& t);

// The signal level in dBm: the field as a whole number, -110 when it is not one.
int signalLevel(const QString& rssi);
Tone signalTone(int level);
// "<rssi> dBm", or "Device offline" for the sentinel; drawn in signalTone(signalLevel(rssi)).
Badge signalBadge(const QString& rssi, const AppLocalizations& t);

// The operator's network name for its MCC+MNC code (the first entry of the list), else the code;
// then the sentinel rule.
QString operatorName(const QString& opName, const QList<Operators>& operators, const AppLocalizations& t);
// Whether the signal badge follows the operator's name: not when the name says "offline", before
// or after the sentinel rule (so that a device offline shows no badge in either language).
bool operatorShowsSignal(const QString& opName, const QList<Operators>& operators, const AppLocalizations& t);

// The connection: the field as a whole number (1 when it is not one); 5 and above is connected.
bool isConnected(const QString& connect);
Badge connectionBadge(const QString& connect, const AppLocalizations& t);

// "There is no SIM card" for an empty imsi or one that reads "empty" (any case); else the imsi
// by the sentinel rule.
QString iccidText(const QString& imsi, const AppLocalizations& t);
// Whether the ICCID row offers its copy button.
bool iccidCopyable(const QString& imsi);

// The firmware of the status record's hardware version "<hw> / <sw>": the text after the first
// "/", trimmed (the whole text when it holds no "/" or nothing follows it); the sentinel for an
// empty version. Before the sentinel rule.
QString firmwareOf(const QString& hwVer);
// "<firmware> / <mcu>", each by the sentinel rule.
QString firmwareText(const TrackerStatuses& statuses, const AppLocalizations& t);

// The hardware key of the version table for a device version ("H1 / 2.0.5", "H1/2.0.5"): the
// text before the first blank or "/".
QString hardwareKey(const QString& deviceVersion);

// The newest versions the table holds for the device's hardware; both empty without an entry.
struct UpdateTarget {
    QString firmware;
    QString mcu;
    // Whether both versions are known (neither empty nor blank): an update can be aimed at them.
    bool isKnown() const;
};
UpdateTarget updateTarget(const QMap<QString, QStringList>& versions, const QString& deviceVersion);

// Whether an update is offered: unless the device already runs both newest versions, or reports
// neither version.
bool updateAvailable(const TrackerStatuses& statuses, const UpdateTarget& target);

// What the confirmation names: "modem and processor", "modem", "processor", or "".
QString updateTargetText(const TrackerStatuses& statuses, const UpdateTarget& target, const AppLocalizations& t);

// Whether the GPRS state lets a firmware update reach the device ("1", "5", "10", "17").
bool gprsAllowsUpdate(const QString& gprs);

// The uptime text of the work time (seconds, or "[<days> d.] [HH:]MM:SS").
QString uptimeText(const QString& worktime, const AppLocalizations& t);

// "<satt> SAT", "Device offline" for the sentinel, "-" without a value.
QString satellitesText(const QString& satt, const AppLocalizations& t);
// "<value>, Mb", "Device offline" for the sentinel, "-" without a value.
QString megabytesText(const QString& value, const AppLocalizations& t);
// Whether the GPS row offers "Show on map" (not for a position of exactly "Device offline").
bool mapOffered(const QString& gpsPos);

// ---- layout ----

// The window width above which the cards stand in two columns.
inline constexpr int kTwoColumnsAbove = 1200;
int columnCount(int windowWidth);
// The column of each card, in order: each goes where the cards end highest so far (the left one
// on a tie). `heights` are the cards' heights, `spacing` the gap below each card.
QList<int> masonryColumns(const QList<int>& heights, int columns, int spacing = 0);

// The map search for a position: https://<host>/maps/search/?api=1&query=<position>.
QUrl mapSearchUrl(const QString& host, const QString& gpsPos);

}  // namespace status
}  // namespace morvel
