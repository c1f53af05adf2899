// The value rules of the device status screen, in both languages: the sentinel, the code badges,
// the signal and connection thresholds, ICCID, operator, firmware and its update target, uptime in
// seconds and in its text forms, the column count by window width, the masonry placement of the
// cards, and the map search address.

#include "model/Operators.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/tools/status/StatusRules.h"

#include <QTest>
#include <QUrlQuery>

using namespace morvel;
using namespace morvel::status;

// Registers Tone with Qt's metatype system so that QTest::addColumn<Tone> and QFETCH(Tone, ...) in
// badges can store the tone in a data row and read it back.
Q_DECLARE_METATYPE(morvel::status::Tone)

namespace {

// Hands back the catalogue for a language code by reference; the tests build their Ukrainian
// expectations from its accessors, so those rows follow the catalogue and do not spell out the
// text.
const AppLocalizations& lang(const QString& code) { return AppLocalizations::forLanguage(code); }

// Fills only the two version fields that firmwareText, updateAvailable and updateTargetText are
// given here; every other field of TrackerStatuses keeps its default.
TrackerStatuses versions(const QString& hwVer, const QString& mcuVer) {
    TrackerStatuses s;
    s.hwVer = hwVer;
    s.mcuVer = mcuVer;
    return s;
}

}  // namespace

// Every slot pair follows QtTest's data-driven pattern: the _data slot declares columns and rows,
// and the slot of the same name runs once per row and reads the row with QFETCH.
class TestStatusRules : public QObject {
    Q_OBJECT
private slots:
    // Each row gives language, badge kind, raw code, expected text and expected tone. The sim rows
    // show that codes are matched exactly: only "1" connects, while "01" and "READY" both fall to
    // Disconnected with the error tone.
    void badges_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("sim 1") << "en"
                               << "sim"
                               << "1"
                               << "Connected" << Tone::success;
        QTest::newRow("sim 01") << "en"
                                << "sim"
                                << "01"
                                << "Disconnected" << Tone::error;
        QTest::newRow("sim READY") << "en"
                                   << "sim"
                                   << "READY"
                                   << "Disconnected" << Tone::error;
        // For gsm, "1" is Connected and "5" is roaming with the warning tone; "10", which gprs
        // accepts, is Disconnected here, so each kind keeps its own code list.
        QTest::newRow("gsm 1") << "en"
                               << "gsm"
                               << "1"
                               << "Connected" << Tone::success;
        QTest::newRow("gsm 5") << "en"
                               << "gsm"
                               << "5"
                               << "Connected in roaming" << Tone::warning;
        QTest::newRow("gsm 10") << "en"
                                << "gsm"
                                << "10"
                                << "Disconnected" << Tone::error;
        QTest::newRow("gsm 5 uk") << "uk"
                                  << "gsm"
                                  << "5" << lang("uk").connectedRoaming() << Tone::warning;
        // For gprs, "10" gives 2G with the info tone, "17" gives 4G with the success tone, and "5"
        // gives roaming with the warning tone, as gsm does.
        QTest::newRow("gprs 10") << "en"
                                 << "gprs"
                                 << "10"
                                 << "Connected 2G" << Tone::info;
        QTest::newRow("gprs 17") << "en"
                                 << "gprs"
                                 << "17"
                                 << "Connected 4G" << Tone::success;
        QTest::newRow("gprs 5") << "en"
                                << "gprs"
                                << "5"
                                << "Connected in roaming" << Tone::warning;
        // The leading blank in " 1" is not trimmed away, so the code matches nothing and shows as
        // Disconnected.
        QTest::newRow("gprs blank 1") << "en"
                                      << "gprs"
                                      << " 1"
                                      << "Disconnected" << Tone::error;
        // Sync codes 0, 2, 3 and 4 each have their own text and tone; a code with no entry, such
        // as "7", shows "Code: 7" with the error tone, unchanged in both languages.
        QTest::newRow("sync 0") << "en"
                                << "sync"
                                << "0"
                                << "No satellite fix" << Tone::error;
        QTest::newRow("sync 2") << "en"
                                << "sync"
                                << "2"
                                << "Internal antenna" << Tone::warning;
        QTest::newRow("sync 3") << "en"
                                << "sync"
                                << "3"
                                << "External antenna" << Tone::success;
        QTest::newRow("sync 4") << "en"
                                << "sync"
                                << "4"
                                << "External antenna (CAN)" << Tone::success;
        QTest::newRow("sync 7") << "en"
                                << "sync"
                                << "7"
                                << "Code: 7" << Tone::error;
        QTest::newRow("sync 7 uk") << "uk"
                                   << "sync"
                                   << "7"
                                   << "Code: 7" << Tone::error;
        // The connect rows put the boundary between 4 and 5: "5" and "12" connect, "4" does not,
        // and empty or non-numeric text such as "OK" is Disconnected.
        QTest::newRow("connect 4") << "en"
                                   << "connect"
                                   << "4"
                                   << "Disconnected" << Tone::error;
        QTest::newRow("connect 5") << "en"
                                   << "connect"
                                   << "5"
                                   << "Connected" << Tone::success;
        QTest::newRow("connect empty") << "en"
                                       << "connect"
                                       << ""
                                       << "Disconnected" << Tone::error;
        QTest::newRow("connect text") << "en"
                                      << "connect"
                                      << "OK"
                                      << "Disconnected" << Tone::error;
        QTest::newRow("connect 12") << "uk"
                                    << "connect"
                                    << "12" << lang("uk").connectedLabel() << Tone::success;
        // Signal thresholds as the rows pin them: -85 and above is success, -86 down to -98 is
        // warning, and -99 and below is error. The raw value gets " dBm" appended, so non-numeric
        // text like "strong" still shows the unit but takes the error tone.
        QTest::newRow("signal -85") << "en"
                                    << "signal"
                                    << "-85"
                                    << "-85 dBm" << Tone::success;
        QTest::newRow("signal -86") << "en"
                                    << "signal"
                                    << "-86"
                                    << "-86 dBm" << Tone::warning;
        QTest::newRow("signal -98") << "en"
                                    << "signal"
                                    << "-98"
                                    << "-98 dBm" << Tone::warning;
        QTest::newRow("signal -99") << "en"
                                    << "signal"
                                    << "-99"
                                    << "-99 dBm" << Tone::error;
        QTest::newRow("signal text") << "en"
                                     << "signal"
                                     << "strong"
                                     << "strong dBm" << Tone::error;
        // The sentinel is matched without regard to case: "device OFFLINE" becomes the language's
        // "Device offline" text with the error tone instead of a dBm value.
        QTest::newRow("signal offline") << "en"
                                        << "signal"
                                        << "device OFFLINE"
                                        << "Device offline" << Tone::error;
        QTest::newRow("signal offline uk") << "uk"
                                           << "signal"
                                           << "Device offline" << lang("uk").deviceOffline() << Tone::error;
        // "ONLINE" gives Online with the success tone; "offline" and an empty status both give the
        // Offline label with the outline tone.
        QTest::newRow("online") << "en"
                                << "online"
                                << "ONLINE"
                                << "Online" << Tone::success;
        QTest::newRow("offline") << "en"
                                 << "online"
                                 << "offline"
                                 << "Offline" << Tone::outline;
        QTest::newRow("unknown status uk") << "uk"
                                           << "online"
                                           << "" << lang("uk").offlineLabel() << Tone::outline;
    }
    // Badge starts default and exactly one branch assigns it. syncBadge returns an optional, and
    // value_or puts a "none" badge in its place, so a row whose badge is missing fails the text
    // comparison instead of reading an empty optional.
    void badges() {
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(Tone, tone);
        const AppLocalizations& t = lang(language);
        Badge b;
        if (kind == "sim") b = simBadge(code, t);
        if (kind == "gsm") b = gsmBadge(code, t);
        if (kind == "gprs") b = gprsBadge(code, t);
        if (kind == "sync") b = syncBadge(code, t).value_or(Badge{"none", Tone::info});
        if (kind == "connect") b = connectionBadge(code, t);
        if (kind == "signal") b = signalBadge(code, t);
        if (kind == "online") b = onlineBadge(code, t);
        QCOMPARE(b.text, text);
        QCOMPARE(b.tone, tone);
    }

    // syncBadge gives no badge for an empty code or for the sentinel in any case; the second call
    // uses the upper-case sentinel under the Ukrainian catalogue.
    void syncWithoutBadge() {
        // Nothing reported: the row shows "Device offline" as text, not a badge.
        QVERIFY(!syncBadge("", lang("en")));
        QVERIFY(!syncBadge("DEVICE OFFLINE", lang("uk")));
    }

    // The plain rows show that bySentinel swaps only the sentinel, matched in any case, for the
    // language's text, and passes any other text through untouched.
    void texts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        const QString ukOffline = lang("uk").deviceOffline();
        QTest::newRow("sentinel any case") << "en"
                                           << "plain"
                                           << "device offline"
                                           << "Device offline";
        QTest::newRow("sentinel uk") << "uk"
                                     << "plain"
                                     << "Device offline" << ukOffline;
        QTest::newRow("other text") << "uk"
                                    << "plain"
                                    << "gps.example.net:21000"
                                    << "gps.example.net:21000";
        // An ICCID number is shown as given; "EMPTY" and an empty field both become the no-SIM
        // text, and the sentinel becomes the language's offline text.
        QTest::newRow("iccid") << "en"
                               << "iccid"
                               << "8938000000"
                               << "8938000000";
        QTest::newRow("iccid EMPTY") << "en"
                                     << "iccid"
                                     << "EMPTY"
                                     << "There is no SIM card";
        QTest::newRow("iccid none uk") << "uk"
                                       << "iccid"
                                       << "" << lang("uk").noSimCard();
        QTest::newRow("iccid sentinel") << "uk"
                                        << "iccid"
                                        << "Device offline" << ukOffline;
        // Satellite counts get " SAT" appended. Megabytes get ", Mb" in English and the
        // catalogue's megabytesValue form in Ukrainian, and the sentinel passes as the offline
        // text.
        QTest::newRow("satellites") << "en"
                                    << "satt"
                                    << "9"
                                    << "9 SAT";
        QTest::newRow("satellites offline") << "uk"
                                            << "satt"
                                            << "Device offline" << ukOffline;
        QTest::newRow("megabytes") << "en"
                                   << "mb"
                                   << "2.0000"
                                   << "2.0000, Mb";
        QTest::newRow("megabytes uk") << "uk"
                                      << "mb"
                                      << "2.0000" << lang("uk").megabytesValue("2.0000");
        QTest::newRow("megabytes offline") << "en"
                                           << "mb"
                                           << "Device offline"
                                           << "Device offline";
        // A value that is not there shows a dash, not the unit alone.
        QTest::newRow("megabytes empty") << "en"
                                         << "mb"
                                         << ""
                                         << "-";
        // A field holding only a blank counts as empty, so it shows the dash as well, in Ukrainian
        // as in English.
        QTest::newRow("megabytes blank uk") << "uk"
                                            << "mb"
                                            << " "
                                            << "-";
        QTest::newRow("satellites empty") << "en"
                                          << "satt"
                                          << ""
                                          << "-";
    }
    // Dispatches on kind to the one formatter under test; a kind that matched no branch would
    // leave shown empty and fail the comparison.
    void texts() {
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, text);
        const AppLocalizations& t = lang(language);
        QString shown;
        if (kind == "plain") shown = bySentinel(field, t);
        if (kind == "iccid") shown = iccidText(field, t);
        if (kind == "satt") shown = satellitesText(field, t);
        if (kind == "mb") shown = megabytesText(field, t);
        QCOMPARE(shown, text);
    }

    // Only a real number can be copied. An empty field, "EMPTY" and the upper-case sentinel are
    // refused, so the sentinel test here is not case-sensitive either.
    void iccidCopy_data() {
        QTest::addColumn<QString>("imsi");
        QTest::addColumn<bool>("copyable");
        QTest::newRow("number") << "8938000000" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("EMPTY") << "EMPTY" << false;
        QTest::newRow("sentinel") << "DEVICE OFFLINE" << false;
    }
    void iccidCopy() {
        QFETCH(QString, imsi);
        QFETCH(bool, copyable);
        QCOMPARE(iccidCopyable(imsi), copyable);
    }

    // Rows give the raw operator field, the name expected on screen, and whether the signal badge
    // shows next to it.
    void operatorName_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("opName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("signal");
        // A code in the list shows its name, and a code listed twice shows the first entry's name.
        // An unknown code shows as the code itself and still shows the signal.
        QTest::newRow("known code") << "en"
                                    << "25501"
                                    << "Kyivstar" << true;
        QTest::newRow("first entry of two") << "en"
                                            << "25503"
                                            << "First" << true;
        QTest::newRow("unknown code") << "en"
                                      << "99999"
                                      << "99999" << true;
        // Lower-case "offline" and the sentinel hide the signal, and the sentinel is translated.
        // "Offline" with a capital keeps the signal, so that word is compared with case.
        QTest::newRow("offline name") << "en"
                                      << "offline"
                                      << "offline" << false;
        QTest::newRow("sentinel") << "en"
                                  << "Device offline"
                                  << "Device offline" << false;
        QTest::newRow("sentinel uk") << "uk"
                                     << "Device offline" << lang("uk").deviceOffline() << false;
        QTest::newRow("Offline capital") << "en"
                                         << "Offline"
                                         << "Offline" << true;
    }
    // The list repeats code 25503 so the first-entry rule can be checked. status::operatorName is
    // qualified because inside this class the unqualified name would find the slot operatorName.
    void operatorName() {
        QFETCH(QString, language);
        QFETCH(QString, opName);
        QFETCH(QString, name);
        QFETCH(bool, signal);
        const QList<Operators> list{{"25501", "Kyivstar"}, {"25503", "First"}, {"25503", "Second"}};
        QCOMPARE(status::operatorName(opName, list, lang(language)), name);
        QCOMPARE(operatorShowsSignal(opName, list, lang(language)), signal);
    }

    // firmwareText keeps the part of hwVer after the slash, trims it, and joins it to mcuVer with
    // " / ": "H1 / 2.0.5" and "H1/2.0.5" both give "2.0.5 / 1.7". Without a slash the whole value
    // is kept.
    void firmware_data() {
        QTest::addColumn<QString>("hwVer");
        QTest::addColumn<QString>("mcuVer");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("with blanks") << "H1 / 2.0.5"
                                     << "1.7"
                                     << "en"
                                     << "2.0.5 / 1.7";
        QTest::newRow("without blanks") << "H1/2.0.5"
                                        << "1.7"
                                        << "en"
                                        << "2.0.5 / 1.7";
        QTest::newRow("no slash") << "2.0.5"
                                  << "1.7"
                                  << "en"
                                  << "2.0.5 / 1.7";
        // With nothing after the slash the whole "H1 /" is kept, which gives "H1 / / 1.7". An
        // empty hwVer and an mcuVer equal to the sentinel both show the language's offline text.
        QTest::newRow("nothing after slash") << "H1 /"
                                             << "1.7"
                                             << "en"
                                             << "H1 / / 1.7";
        QTest::newRow("empty") << ""
                               << "1.7"
                               << "en"
                               << "Device offline / 1.7";
        QTest::newRow("empty uk") << ""
                                  << "Device offline"
                                  << "uk" << lang("uk").deviceOffline() + " / " + lang("uk").deviceOffline();
    }
    void firmware() {
        QFETCH(QString, hwVer);
        QFETCH(QString, mcuVer);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(firmwareText(versions(hwVer, mcuVer), lang(language)), text);
    }

    // The table maps a hardware name to its current modem and MCU versions. deviceVersion picks
    // the entry, and hwVer and mcuVer are what the device reports. For example, "H2 / 2.0.5"
    // against H2's 2.0.6 gives an older modem, so the target is "modem", while the equal MCU 1.7
    // adds nothing.
    void update_data() {
        QTest::addColumn<QString>("deviceVersion");
        QTest::addColumn<QString>("hwVer");
        QTest::addColumn<QString>("mcuVer");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("known");
        QTest::newRow("current") << "H1 / 2.0.5"
                                 << "H1 / 2.0.5"
                                 << "1.7" << false << "" << true;
        QTest::newRow("current without blanks") << "H1/2.0.5"
                                                << "H1/2.0.5"
                                                << "1.7" << false << "" << true;
        QTest::newRow("older firmware") << "H2 / 2.0.5"
                                        << "H2 / 2.0.5"
                                        << "1.7" << true << "modem" << true;
        QTest::newRow("older MCU") << "H1 / 2.0.5"
                                   << "H1 / 2.0.5"
                                   << "1.6" << true << "processor" << true;
        // "X9" has no table entry, so the entry is not known and both parts are offered. H3's
        // empty MCU version also leaves the entry unknown, yet the target names only the
        // processor.
        QTest::newRow("both older") << "H2 / 2.0.4"
                                    << "H2 / 2.0.4"
                                    << "1.6" << true << "modem and processor" << true;
        QTest::newRow("no entry") << "X9 / 2.0.5"
                                  << "X9 / 2.0.5"
                                  << "1.7" << true << "modem and processor" << false;
        QTest::newRow("entry with empty MCU") << "H3 / 2.0.5"
                                              << "H3 / 2.0.5"
                                              << "1.7" << true << "processor" << false;
        // When the device reports nothing (an empty hwVer and the sentinel MCU), no update is
        // available, but the target text for an unknown entry still names both parts.
        QTest::newRow("reports nothing") << "X9 / 2.0.5"
                                         << ""
                                         << "Device offline" << false << "modem and processor" << false;
    }
    // The entry is looked up from deviceVersion alone. The same entry is then checked against the
    // reported versions by both updateAvailable and updateTargetText, and the target text is
    // always read in English here.
    void update() {
        QFETCH(QString, deviceVersion);
        QFETCH(QString, hwVer);
        QFETCH(QString, mcuVer);
        QFETCH(bool, available);
        QFETCH(QString, target);
        QFETCH(bool, known);
        const QMap<QString, QStringList> table{
            {"H1", {"2.0.5", "1.7"}}, {"H2", {"2.0.6", "1.7"}}, {"H3", {"2.0.5", ""}}};
        const UpdateTarget entry = updateTarget(table, deviceVersion);
        QCOMPARE(updateAvailable(versions(hwVer, mcuVer), entry), available);
        QCOMPARE(updateTargetText(versions(hwVer, mcuVer), entry, lang("en")), target);
        QCOMPARE(entry.isKnown(), known);
    }

    // An entry of 2.0.6 and 1.8 against a reported 2.0.5 and 1.7 has both parts older, so the
    // Ukrainian target is the catalogue's modemAndProcessor text. The second check shows that the
    // English notice puts the target on its own line between two fixed lines.
    void updateTargetUk() {
        const UpdateTarget entry{"2.0.6", "1.8"};
        QCOMPARE(updateTargetText(versions("H1 / 2.0.5", "1.7"), entry, lang("uk")), lang("uk").modemAndProcessor());
        QCOMPARE(lang("en").updateTargetNotice("modem"),
                 QStringLiteral("You are going to update:\nmodem\nIt will take some time"));
    }

    // Only the exact codes 1, 5, 10 and 17 allow an update. Empty, "0", "2", text, and "17" with a
    // trailing blank are refused, so the code is not trimmed.
    void gprsForUpdate_data() {
        QTest::addColumn<QString>("gprs");
        QTest::addColumn<bool>("allowed");
        for (const char* code : {"1", "5", "10", "17"}) QTest::newRow(code) << code << true;
        for (const char* code : {"", "0", "2", "OK", "17 "})
            QTest::newRow(qPrintable(QStringLiteral("refused '%1'").arg(code))) << code << false;
    }
    void gprsForUpdate() {
        QFETCH(QString, gprs);
        QFETCH(bool, allowed);
        QCOMPARE(gprsAllowsUpdate(gprs), allowed);
    }

    // A plain number is a count of seconds. For example, 90061 = 86400 + 3600 + 60 + 1 gives "1 d.
    // 01:01:01". Surrounding blanks are trimmed and a fraction is dropped, so " 90061.9 " gives
    // the same result, and 8640000 / 86400 gives 100 days.
    void uptime_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("worktime");
        QTest::addColumn<QString>("text");
        QTest::newRow("a day, an hour, a minute, a second") << "en"
                                                            << "90061"
                                                            << "1 d. 01:01:01";
        QTest::newRow("seconds with a fraction") << "en"
                                                 << " 90061.9 "
                                                 << "1 d. 01:01:01";
        QTest::newRow("zero") << "en"
                              << "0"
                              << "0 d. 00:00:00";
        QTest::newRow("many days") << "en"
                                   << "8640000"
                                   << "100 d. 00:00:00";
        // A negative count is not formatted; it is shown as the trimmed text.
        QTest::newRow("negative") << "en"
                                  << "-5"
                                  << "-5";
        QTest::newRow("negative trimmed") << "en"
                                          << " -5 "
                                          << "-5";
        // Text that is already formatted is read as mm:ss, h:mm:ss, or a day count before h:mm:ss.
        // The day marker may be a word, "d.", a capital "D" or a Ukrainian form, and the output
        // always uses the marker of the language in use and pads each field to two digits.
        QTest::newRow("minutes and seconds") << "en"
                                             << "12:34"
                                             << "0 d. 00:12:34";
        QTest::newRow("hours") << "en"
                               << "3:04:05"
                               << "0 d. 03:04:05";
        QTest::newRow("days word") << "en"
                                   << "2 days 3:04:05"
                                   << "2 d. 03:04:05";
        QTest::newRow("day d.") << "en"
                                << "2d. 3:04:05"
                                << "2 d. 03:04:05";
        QTest::newRow("capital D") << "en"
                                   << "2D 3:04:05"
                                   << "2 d. 03:04:05";
        QTest::newRow("Ukrainian days") << "en"
                                        << "5 днів 01:02:03"
                                        << "5 d. 01:02:03";
        QTest::newRow("Ukrainian д.") << "uk"
                                      << "5 д. 01:02:03"
                                      << "5 д. 01:02:03";
        // The fields are copied, not normalised: 75 minutes and 99 seconds stay as they are, and
        // are not carried into the hour.
        QTest::newRow("no carrying") << "en"
                                     << "1:75:99"
                                     << "0 d. 01:75:99";
        // A dash, "OFFLINE" in any case, an empty field and the sentinel all show the language's
        // offline text.
        QTest::newRow("dash") << "en"
                              << "-"
                              << "Device offline";
        QTest::newRow("offline word") << "en"
                                      << "OFFLINE"
                                      << "Device offline";
        QTest::newRow("empty uk") << "uk"
                                  << "" << lang("uk").deviceOffline();
        QTest::newRow("sentinel") << "en"
                                  << "device offline"
                                  << "Device offline";
        // Text that fits none of the forms, a non-finite "nan", and a minutes field of three
        // digits are all shown exactly as received.
        QTest::newRow("matches nothing") << "en"
                                         << "01d02h03m"
                                         << "01d02h03m";
        QTest::newRow("not finite") << "en"
                                    << "nan"
                                    << "nan";
        QTest::newRow("three digit minutes") << "en"
                                             << "1:123:04"
                                             << "1:123:04";
    }
    void uptime() {
        QFETCH(QString, language);
        QFETCH(QString, worktime);
        QFETCH(QString, text);
        QCOMPARE(uptimeText(worktime, lang(language)), text);
    }

    // A width of 1200 or less gives one column, and 1201 gives two; 800 stays at one.
    void columns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("1200") << 1200 << 1;
        QTest::newRow("1201") << 1201 << 2;
        QTest::newRow("800") << 800 << 1;
    }
    void columns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(columnCount(width), columns);
    }

    // Each card goes to the column that is shortest so far, counting the 16-pixel gap, and ties go
    // to the leftmost column. For example, in "tall first" 300 goes left and 200 right; 250 then
    // joins the shorter right column, and 260 goes left, where 300 is now less than the right
    // column's 450.
    void masonry_data() {
        QTest::addColumn<QList<int>>("heights");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("placed");
        QTest::newRow("one column") << QList<int>{300, 200, 250, 260} << 1 << QList<int>{0, 0, 0, 0};
        QTest::newRow("tall first") << QList<int>{300, 200, 250, 260} << 2 << QList<int>{0, 1, 1, 0};
        QTest::newRow("ties go left") << QList<int>{100, 100, 100, 100} << 2 << QList<int>{0, 1, 0, 1};
        // In "short first", 100 goes left and 400 right; the left column, at 100 and then about
        // 200, stays shorter than 400, so both later cards go left.
        QTest::newRow("short first") << QList<int>{100, 400, 100, 100} << 2 << QList<int>{0, 1, 0, 0};
    }
    void masonry() {
        QFETCH(QList<int>, heights);
        QFETCH(int, columns);
        QFETCH(QList<int>, placed);
        QCOMPARE(masonryColumns(heights, columns, 16), placed);
    }

    // One row holds plain coordinates; the other holds &, =, # and +, which would split or cut the
    // query if they were not encoded.
    void mapAddress_data() {
        QTest::addColumn<QString>("position");
        QTest::newRow("plain") << "50.4501, 30.5234";
        QTest::newRow("delimiters") << "1&api=2#x+y";
    }
    // The URL must use https, the given host and a fixed path, and carry exactly two query items:
    // api=1 and a query that decodes back to the exact position text.
    void mapAddress() {
        QFETCH(QString, position);
        const QUrl url = mapSearchUrl("maps.test", position);
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("maps.test"));
        QCOMPARE(url.path(), QStringLiteral("/maps/search/"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(query.queryItemValue("api"), QStringLiteral("1"));
        QCOMPARE(query.queryItemValue("query", QUrl::FullyDecoded), position);
        QVERIFY(mapOffered(position));
        QVERIFY(!mapOffered("Device offline"));
        QVERIFY(mapOffered("device offline"));  // only the exact text hides the button
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, because these rules are plain
// functions and no widget is created.
QTEST_GUILESS_MAIN(TestStatusRules)
#include "tst_statusrules.moc"
