/*
 * Turns the raw text fields of a tracker's status record into what the status screen shows,
 * without touching any widget: badge texts and tones, formatted values, whether an update is
 * offered and what it names, which column each card takes, and the map search address. Each
 * function takes fields and the localisation catalogue and returns a value. The sentinel text
 * marks a field the device did not report, and bySentinel swaps it for the catalogue's offline
 * text as the last step. firmwareOf feeds firmwareText, updateAvailable and updateTargetText, so
 * the firmware that is shown and the firmware that is compared are the same string.
 */
#include "StatusRules.h"

#include "model/Numbers.h"
#include "kit/AppLocalizations.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace morvel::status {

namespace {

// Built once, on first use, from kSentinel and returned by reference, so every comparison and
// firmwareOf's result for an empty version use the same QString.
const QString& sentinel() {
    static const QString text = QString::fromLatin1(kSentinel);
    return text;
}

// Pads only a text shorter than two characters: "7" becomes "07" and "" becomes "0"; "123" stays
// as it is.
QString twoDigits(const QString& digits) { return digits.size() < 2 ? QStringLiteral("0") + digits : digits; }
// The numeric uptime path passes values already reduced by modulo, so hours stay below 24 and
// minutes and seconds below 60; the day count is never padded.
QString twoDigits(std::int64_t n) { return twoDigits(QString::number(n)); }

// Digits as a number without leading zeros, kept as a text so that no count overflows.
QString plainNumber(const QString& digits) {
    // Skips leading zeros but always keeps the last character: "007" gives "7", "000" gives "0",
    // and an empty text stays empty.
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits.at(first) == u'0') ++first;
    return digits.mid(first);
}

}  // namespace

// Case-insensitive, so "device offline" also counts; mapOffered, by contrast, compares exactly.
bool isSentinel(const QString& field) { return field.compare(sentinel(), Qt::CaseInsensitive) == 0; }

QString bySentinel(const QString& field, const AppLocalizations& t) {
    // Any text other than the sentinel passes through unchanged, an empty one included.
    return isSentinel(field) ? t.deviceOffline() : field;
}

// Lowers the whole text without trimming, so " online" with a leading blank is not online.
bool isOnline(const QString& deviceStatus) { return deviceStatus.toLower() == QStringLiteral("online"); }

Badge onlineBadge(const QString& deviceStatus, const AppLocalizations& t) {
    return isOnline(deviceStatus) ? Badge{t.onlineLabel(), Tone::success} : Badge{t.offlineLabel(), Tone::outline};
}

Badge simBadge(const QString& sim, const AppLocalizations& t) {
    // Only the exact text "1" is connected; "01", " 1" or the sentinel all give the disconnected
    // badge in the error tone.
    return sim == QStringLiteral("1") ? Badge{t.connectedLabel(), Tone::success}
                                      : Badge{t.disconnectedLabel(), Tone::error};
}

Badge gsmBadge(const QString& gsm, const AppLocalizations& t) {
    if (gsm == QStringLiteral("1")) return {t.connectedLabel(), Tone::success};
    // "5" gives the roaming badge in the warning tone; every other text, the sentinel included,
    // falls through to disconnected.
    if (gsm == QStringLiteral("5")) return {t.connectedRoaming(), Tone::warning};
    return {t.disconnectedLabel(), Tone::error};
}

Badge gprsBadge(const QString& gprs, const AppLocalizations& t) {
    if (gprs == QStringLiteral("1")) return {t.connectedLabel(), Tone::success};
    if (gprs == QStringLiteral("5")) return {t.connectedRoaming(), Tone::warning};
    // The codes are exact texts; gprsAllowsUpdate accepts exactly the four codes that get a
    // connected badge here.
    if (gprs == QStringLiteral("10")) return {t.connected2g(), Tone::info};
    if (gprs == QStringLiteral("17")) return {t.connected4g(), Tone::success};
    return {t.disconnectedLabel(), Tone::error};
}

std::optional<Badge> syncBadge(const QString& gpsSync, const AppLocalizations& t) {
    // No badge here makes the screen write the offline text as the row's value instead.
    if (gpsSync.isEmpty() || isSentinel(gpsSync)) return std::nullopt;
    if (gpsSync == QStringLiteral("0")) return Badge{t.noSatelliteFix(), Tone::error};
    if (gpsSync == QStringLiteral("1") || gpsSync == QStringLiteral("2"))
        return Badge{t.internalAntenna(), Tone::warning};
    if (gpsSync == QStringLiteral("3")) return Badge{t.externalAntenna(), Tone::success};
    if (gpsSync == QStringLiteral("4")) return Badge{t.externalAntennaCan(), Tone::success};
    // An unknown code is still shown through the catalogue's code text, in the error tone.
    return Badge{t.codeValue(gpsSync), Tone::error};
}

int signalLevel(const QString& rssi) {
    const std::optional<std::int64_t> n = parseInteger(rssi);
    // parseInteger decides what counts as a number; anything else, the sentinel included, becomes
    // -110, which signalTone puts in the error tone.
    return n ? clampToInt(*n) : -110;
}

Tone signalTone(int level) {
    // Bands: -85 and above is success, -86 to -98 is warning, below -98 is error. For example, -90
    // gives warning and -99 gives error.
    if (level >= -85) return Tone::success;
    if (level < -98) return Tone::error;
    return Tone::warning;
}

Badge signalBadge(const QString& rssi, const AppLocalizations& t) {
    const Tone tone = signalTone(signalLevel(rssi));
    // The text shows the raw rssi with its unit, while the tone comes from the parsed level. A
    // non-numeric rssi that is not the sentinel is therefore shown as written but coloured as
    // -110.
    return {isSentinel(rssi) ? t.deviceOffline() : t.dbmSuffix(rssi), tone};
}

QString operatorName(const QString& opName, const QList<Operators>& operators, const AppLocalizations& t) {
    // The code is looked up first; when networkOf finds no match, the code itself is shown, and
    // then the sentinel rule applies.
    return bySentinel(Operators::networkOf(operators, opName).value_or(opName), t);
}

bool operatorShowsSignal(const QString& opName, const QList<Operators>& operators, const AppLocalizations& t) {
    const QString name = Operators::networkOf(operators, opName).value_or(opName);
    const QString offline = QStringLiteral("offline");
    // Case-sensitive search for "offline", made once in the raw name and once after bySentinel.
    // The second search catches a localised offline text that contains the word.
    return !name.contains(offline) && !bySentinel(name, t).contains(offline);
}

bool isConnected(const QString& connect) {
    const std::optional<std::int64_t> n = parseInteger(connect);
    // A value that is not a number counts as 1, so it is disconnected. For example, "7" is
    // connected, "4" is not, and the sentinel is not.
    return n.value_or(1) >= 5;
}

Badge connectionBadge(const QString& connect, const AppLocalizations& t) {
    return isConnected(connect) ? Badge{t.connectedLabel(), Tone::success} : Badge{t.disconnectedLabel(), Tone::error};
}

QString iccidText(const QString& imsi, const AppLocalizations& t) {
    // "empty" is matched in any case. A real imsi goes through the sentinel rule, so the sentinel
    // shows the offline text, not "no SIM".
    if (!imsi.isEmpty() && imsi.toLower() != QStringLiteral("empty")) return bySentinel(imsi, t);
    return t.noSimCard();
}

bool iccidCopyable(const QString& imsi) {
    // The same tests as iccidText plus the sentinel, so copying is offered only when a real imsi
    // is shown.
    return !imsi.isEmpty() && imsi.toLower() != QStringLiteral("empty") && !isSentinel(imsi);
}

QString firmwareOf(const QString& hwVer) {
    if (hwVer.isEmpty()) return sentinel();
    // Examples: "H1 / 2.0.5" gives "2.0.5", "H1" gives "H1", and "H1/" gives "H1/" because nothing
    // follows the slash. An empty version yields the raw sentinel, which bySentinel later
    // localises and updateAvailable recognises.
    const qsizetype slash = hwVer.indexOf(u'/');
    if (slash < 0) return hwVer;
    const QString after = hwVer.mid(slash + 1).trimmed();
    return after.isEmpty() ? hwVer : after;
}

QString firmwareText(const TrackerStatuses& statuses, const AppLocalizations& t) {
    return bySentinel(firmwareOf(statuses.hwVer), t) + QStringLiteral(" / ") + bySentinel(statuses.mcuVer, t);
}

QString hardwareKey(const QString& deviceVersion) {
    const QString trimmed = deviceVersion.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && !trimmed.at(end).isSpace() && trimmed.at(end) != u'/') ++end;
    return trimmed.left(end);
}

bool UpdateTarget::isKnown() const { return !firmware.trimmed().isEmpty() && !mcu.trimmed().isEmpty(); }

UpdateTarget updateTarget(const QMap<QString, QStringList>& versions, const QString& deviceVersion) {
    const auto it = versions.constFind(hardwareKey(deviceVersion));
    if (it == versions.constEnd()) return {};
    // QStringList::value returns an empty string past the end, so an entry with one version leaves
    // mcu empty and isKnown false.
    return {it->value(0), it->value(1)};
}

bool updateAvailable(const TrackerStatuses& statuses, const UpdateTarget& target) {
    const QString firmware = firmwareOf(statuses.hwVer);
    // No update when both reported versions equal the target's.
    if (target.firmware == firmware && target.mcu == statuses.mcuVer) return false;
    // A device that reports neither version (empty hwVer or the sentinel, with the sentinel mcu)
    // is not offered one either.
    if (isSentinel(firmware) && isSentinel(statuses.mcuVer)) return false;
    return true;
}

QString updateTargetText(const TrackerStatuses& statuses, const UpdateTarget& target, const AppLocalizations& t) {
    // Compares the same way as updateAvailable, so each side that differs is named; when both
    // match, the text is empty.
    const bool firmware = target.firmware != firmwareOf(statuses.hwVer);
    const bool mcu = target.mcu != statuses.mcuVer;
    if (firmware && mcu) return t.modemAndProcessor();
    if (firmware) return t.modemLabel();
    if (mcu) return t.processorLabel();
    return {};
}

bool gprsAllowsUpdate(const QString& gprs) {
    return gprs == QStringLiteral("1") || gprs == QStringLiteral("5") || gprs == QStringLiteral("10") ||
           gprs == QStringLiteral("17");
}

QString uptimeText(const QString& worktime, const AppLocalizations& t) {
    // Four ways of reporting no value, tested before trimming, all show the offline text.
    if (worktime.isEmpty() || isSentinel(worktime) ||
        worktime.compare(QStringLiteral("offline"), Qt::CaseInsensitive) == 0 || worktime == QStringLiteral("-"))
        return t.deviceOffline();
    const QString trimmed = worktime.trimmed();
    // A plain number is a count of seconds. For example, 90061 is 86400 + 3600 + 60 + 1, which
    // gives 1 day and 01:01:01.
    if (const std::optional<double> seconds = parseReal(trimmed)) {
        const std::int64_t s = clampToInt64(*seconds);  // the fraction cut off
        // A negative count is shown as the trimmed text, not formatted.
        if (s < 0) return trimmed;
        const std::int64_t days = s / 86400, hours = (s % 86400) / 3600, minutes = (s % 3600) / 60, secs = s % 60;
        return t.uptimeDays(QString::number(days),
                            twoDigits(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(secs));
    }
    // Otherwise a clock form is accepted, with an optional day prefix in either language,
    // case-insensitively. "3 d. 4:05:06" gives days "3" and 04:05:06; "05:06" gives 0 days and
    // 00:05:06.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(\\d+)\\s*(?:d\\.|d|days?|д\\.|д|дн(?:я|ів)?)\\s*)?(?:(\\d{1,2}):)?(\\d{1,2}):(\\d{1,2})$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(trimmed);
    // Text that fits neither form is shown as received, after the sentinel rule.
    if (!m.hasMatch()) return bySentinel(worktime, t);
    // The day count stays text through plainNumber, so "0012" shows as "12" and a very long count
    // cannot overflow.
    const QString days = m.hasCaptured(1) ? plainNumber(m.captured(1)) : QStringLiteral("0");
    const bool withHours = m.hasCaptured(2);
    const QString hours = withHours ? m.captured(2) : QStringLiteral("0");
    const QString minutes = m.captured(3), secs = m.captured(4);
    return t.uptimeDays(days, twoDigits(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(secs));
}

// A count without a value shows a dash, not its unit alone (" SAT", ", Mb").
QString satellitesText(const QString& satt, const AppLocalizations& t) {
    if (isSentinel(satt)) return t.deviceOffline();
    // A value of blanks alone counts as empty; any other value reaches the catalogue untrimmed.
    return satt.trimmed().isEmpty() ? QStringLiteral("-") : t.satSuffix(satt);
}

QString megabytesText(const QString& value, const AppLocalizations& t) {
    if (isSentinel(value)) return t.deviceOffline();
    return value.trimmed().isEmpty() ? QStringLiteral("-") : t.megabytesValue(value);
}

// An exact, case-sensitive comparison with the raw sentinel.
bool mapOffered(const QString& gpsPos) { return gpsPos != sentinel(); }

// Strictly above the limit: a width of exactly 1200 gives one column.
int columnCount(int windowWidth) { return windowWidth > kTwoColumnsAbove ? 2 : 1; }

QList<int> masonryColumns(const QList<int>& heights, int columns, int spacing) {
    // A columns value below 1 is raised to 1; the column ends are 64-bit, so long sums do not
    // overflow.
    columns = std::max(1, columns);
    QList<std::int64_t> ends(columns, 0);
    QList<int> placed;
    placed.reserve(heights.size());
    for (int h : heights) {
        const auto lowest = std::min_element(ends.begin(), ends.end());  // the first of equals: the left one
        const int column = int(lowest - ends.begin());
        *lowest += std::max(0, h) + std::max(0, spacing);
        placed << column;
    }
    return placed;
}

QUrl mapSearchUrl(const QString& host, const QString& gpsPos) {
    QUrl url;
    // Built part by part rather than parsed from a text, so the host is taken as given and the
    // query ends up as api=1&query=<encoded position>.
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/maps/search/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api"), QStringLiteral("1"));
    // Encoded in full, so that "&", "+", "#" or "=" in the position stay inside its value.
    query.addQueryItem(QStringLiteral("query"), QString::fromLatin1(QUrl::toPercentEncoding(gpsPos)));
    url.setQuery(query);
    return url;
}

}  // namespace morvel::status
