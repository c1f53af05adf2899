// Device records: model lookup by hardware code, status and sensor readers, the emptiness tests
// of a status, the sensor conversions from catalogue and scan entries, copies and text forms.

#include "model/LibUnit.h"
#include "model/Sensors.h"
#include "model/TrackerData.h"

#include <QtTest>

using namespace morvel;

namespace {

// Builds a status with the 21 listed text fields all set to a non-empty value, so statusEmptiness
// can start from a full record and clear chosen fields to see which ones the emptiness tests
// count.
TrackerStatuses allFilled() {
    TrackerStatuses s;
    // The loop runs over pointers to the members so one assignment fills each of them; a field
    // left out of this list keeps its default empty value and would change what allFilled means
    // for isNotEmpty.
    for (QString* f : {&s.imei,    &s.imsi,   &s.hwVer,  &s.mcuVer, &s.sim,      &s.rssi,   &s.opName,
                       &s.gsm,     &s.gprs,   &s.gprsIp, &s.ntp,    &s.connect,  &s.server, &s.date,
                       &s.gpsSync, &s.gpsPos, &s.hdop,   &s.satt,   &s.worktime, &s.upload, &s.download})
        *f = QStringLiteral("x");
    return s;
}

// Creates a device record in which only the hardware version varies. IMEI, source, status and
// timestamp are fixed so newDevice can predict the exact text form, and the designated
// initializers name each creation field in order.
TrackerDataPtr deviceWithVersion(const QString& version) {
    return TrackerData::create({.imei = QStringLiteral("123456789012345"),
                                .version = version,
                                .statuses = {},
                                .sensors = {},
                                .source = QStringLiteral("SERVER"),
                                .description = QStringLiteral("truck"),
                                .folder = QStringLiteral("north"),
                                .status = QStringLiteral("offline"),
                                .timestamp = QStringLiteral("2024-01-01 10:00"),
                                .uuid = {}});
}

}  // namespace

class TestTrackerData : public QObject {
    Q_OBJECT

private slots:
    // The rows show how a version string becomes a table code: the text before the first slash is
    // trimmed and lowercased, and it must then equal a table code exactly, so a longer code or a
    // blank one finds nothing.
    void modelLookup_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("modelName");

        // "  ASTER_HV3  / 1.0" splits at the slash into "  ASTER_HV3  ", which trims to
        // "ASTER_HV3" and lowercases to "aster_hv3", the same code as the next row.
        QTest::newRow("capitals and blanks") << "  ASTER_HV3  / 1.0" << true << "PV210";
        QTest::newRow("code only") << "aster_hv3" << true << "PV210";
        QTest::newRow("no blanks") << "sting_hv1/2.0" << true << "PV114";
        // Only the first slash splits, so "kite_hv2 / 1 / 2" gives the code "kite_hv2" and the
        // rest is ignored.
        QTest::newRow("first slash only") << "kite_hv2 / 1 / 2" << true << "PV322";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("blank code") << " / 1.0" << false << "";
        QTest::newRow("unknown") << "zeta_hv1 / 1.0" << false << "";
        // "aster_hv33" starts with the known code "aster_hv3" but is still not found, so lookup
        // does not match on a prefix.
        QTest::newRow("code is not a prefix match") << "aster_hv33 / 1.0" << false << "";
    }

    void modelLookup() {
        QFETCH(QString, version);
        QFETCH(bool, found);
        QFETCH(QString, modelName);
        // fromHardwareVersion returns an optional, and modelName is read only when a row was
        // found; the test skips the dereference for the empty rows.
        const auto info = DeviceModelInfo::fromHardwareVersion(version);
        QCOMPARE(info.has_value(), found);
        if (found) QCOMPARE(info->modelName, modelName);
    }

    // Checks the table as a whole: 16 rows, each code already in lowercase so the lowercased
    // lookup text can meet it, and each image under the same asset folder.
    void modelTable() {
        const auto& rows = DeviceModelTable::rows();
        QCOMPARE(rows.size(), 16);
        QSet<QString> codes;
        for (const auto& [code, info] : rows) {
            // A code with a capital letter could not be found, since lookup lowercases its input
            // before comparing.
            QCOMPARE(code, code.toLower());
            codes.insert(code);
            QVERIFY(info.imagePath.startsWith("assets/images/"));
        }
        // The set holds each distinct code once, so a size equal to the row count proves no code
        // appears twice.
        QCOMPARE(codes.size(), 16);
        // find takes the bare code with no trimming step, and the comparison checks all three
        // fields of the entry at once.
        QCOMPARE(DeviceModelTable::find("sting_hv1"), (DeviceModelInfo{"PV114", "assets/images/cedar_hv3.png", true}));
        QCOMPARE(DeviceModelTable::find("bastion_geo"),
                 (DeviceModelInfo{"PV330C GEO", "assets/images/bastion.png", false}));
    }

    // Known codes take the name and image of their table row. For an unknown version the display
    // name is the whole version text, the icon falls back to the kite image, and 4G depends on
    // whether the text contains 110, 114, 210 or 220.
    void deviceGetters_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("is4G");

        QTest::newRow("4G row") << "anvil_hv2 / 3.1"
                                << "PV220"
                                << "assets/images/anvil.png" << true;
        // "kite_hv1 / 2.110" contains 110, yet the known row wins and its non-4G flag is kept, so
        // the fragment test applies only when no row is found.
        QTest::newRow("non-4G row beats fragment") << "kite_hv1 / 2.110"
                                                   << "PV322"
                                                   << "assets/images/kite.png" << false;
        // No table row matches here, so the fragment 110 anywhere in the text makes the device
        // count as 4G.
        QTest::newRow("unknown with 110") << "x110 / 1"
                                          << "x110 / 1"
                                          << "assets/images/kite.png" << true;
        QTest::newRow("unknown with 114") << "y / 1.114"
                                          << "y / 1.114"
                                          << "assets/images/kite.png" << true;
        QTest::newRow("unknown with 220") << "pv220"
                                          << "pv220"
                                          << "assets/images/kite.png" << true;
        QTest::newRow("unknown with 210") << "z210"
                                          << "z210"
                                          << "assets/images/kite.png" << true;
        // "pv330 / 1.0" holds none of the four fragments, so it is not 4G even though the text
        // looks like a model name.
        QTest::newRow("unknown without fragment") << "pv330 / 1.0"
                                                  << "pv330 / 1.0"
                                                  << "assets/images/kite.png" << false;
        QTest::newRow("empty") << ""
                               << ""
                               << "assets/images/kite.png" << false;
    }

    void deviceGetters() {
        QFETCH(QString, version);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(bool, is4G);
        const auto d = deviceWithVersion(version);
        QCOMPARE(d->displayModelName(), name);
        QCOMPARE(d->iconPath(), icon);
        QCOMPARE(d->is4G(), is4G);
    }

    // A newly created record has no settings, no saved copy of them, no key list and neither
    // optional extra. Its text form joins only IMEI, source, status and timestamp with semicolons,
    // leaving out version, description and folder.
    void newDevice() {
        const auto d = deviceWithVersion("aster_hv3 / 1");
        QVERIFY(d->settings.empty());
        QVERIFY(d->originalSettings.empty());
        QVERIFY(d->settingKeys.isEmpty());
        QVERIFY(!d->emnifyInfo.has_value());
        QVERIFY(!d->tachoTest.has_value());
        QCOMPARE(d->toString(), QStringLiteral("123456789012345;SERVER;offline;2024-01-01 10:00"));
    }

    // The source is read without regard to case, and only the whole word counts.
    void source_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("com");
        QTest::newRow("SERVER") << "SERVER" << true << false;
        QTest::newRow("server") << "server" << true << false;
        QTest::newRow("Server") << "Server" << true << false;
        QTest::newRow("COM") << "COM" << false << true;
        QTest::newRow("com") << "com" << false << true;
        QTest::newRow("empty") << "" << false << false;
        // "SERVERS" starts with the whole word but is still rejected, so the check is an equality
        // test, not a prefix test.
        QTest::newRow("longer") << "SERVERS" << false << false;
        QTest::newRow("shorter") << "CO" << false << false;
        // Unlike the hardware version lookup, the source is not trimmed, so one leading blank
        // makes " COM" neither kind.
        QTest::newRow("padded") << " COM" << false << false;
        QTest::newRow("other") << "USB" << false << false;
    }
    void source() {
        QFETCH(QString, source);
        QFETCH(bool, server);
        QFETCH(bool, com);
        // Only IMEI and source are given; the other creation fields keep their defaults.
        const auto d = TrackerData::create({.imei = QStringLiteral("123456789012345"), .source = source});
        QCOMPARE(d->isServer(), server);
        QCOMPARE(d->isCom(), com);
        // The static helpers give the same answers as the member tests, so a source text can be
        // classified before a record exists.
        QCOMPARE(TrackerData::isServerSource(source), server);
        QCOMPARE(TrackerData::isComSource(source), com);
    }

    // One entry of the list: the same IMEI from the same source, the source as written.
    void sameEntry() {
        const auto com = TrackerData::create({.imei = QStringLiteral("1"), .source = QStringLiteral("COM")});
        const auto server = TrackerData::create({.imei = QStringLiteral("1"), .source = QStringLiteral("SERVER")});
        const auto other = TrackerData::create({.imei = QStringLiteral("2"), .source = QStringLiteral("COM")});
        // A separately created record with the same IMEI and source matches, so isSameEntry
        // compares values rather than object identity.
        QVERIFY(com->isSameEntry(*TrackerData::create({.imei = QStringLiteral("1"), .source = QStringLiteral("COM")})));
        // The same IMEI from a different source counts as a different entry.
        QVERIFY(!com->isSameEntry(*server));
        QVERIFY(!com->isSameEntry(*other));
    }

    // The settings map iterates in insertion order, not key order, so "0010" comes before "0004".
    // Writing to an existing key replaces its value where it stands instead of moving it to the
    // end.
    void settingsKeepTheirOrder() {
        const auto d = deviceWithVersion("aster_hv3 / 1");
        d->settings["0010"] = "a";
        d->settings["0004"] = "b";
        d->settings["0008"] = "c";
        d->settings["0004"] = "B";
        QStringList got;
        for (const auto& [k, v] : d->settings) got << k + u'=' + v;
        QCOMPARE(got, (QStringList{"0010=a", "0004=B", "0008=c"}));
        // Assigning the map makes a separate copy, so the later edit to settings leaves
        // originalSettings still holding "B".
        d->originalSettings = d->settings;
        d->settings["0004"] = "changed";
        QCOMPARE(d->originalSettings.at("0004"), QStringLiteral("B"));
    }

    // A hwVer in the dash form "code-version-rest" is rewritten as "code / version" with the third
    // piece dropped, and text with no dash stays as it is. Upload and download are byte counts
    // turned into mebibytes with four decimals.
    void statusFromJson_data() {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QString>("hwVer");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("download");

        QTest::newRow("three pieces") << QByteArray(R"({"hwVer":"aster_hv3-1.2-beta"})") << "aster_hv3 / 1.2"
                                      << "0"
                                      << "0";
        QTest::newRow("no dash") << QByteArray(R"({"hwVer":"aster_hv3 / 1.2"})") << "aster_hv3 / 1.2"
                                 << "0"
                                 << "0";
        // "kite-" splits into "kite" and an empty version, giving "kite / " with the trailing
        // blank kept.
        QTest::newRow("trailing dash") << QByteArray(R"({"hwVer":"kite-"})") << "kite / "
                                       << "0"
                                       << "0";
        // 1048576 bytes is 1048576 / 1048576 = 1 MiB, printed "1.0000". The download arrives as
        // the text "2097152" and still converts, to "2.0000".
        QTest::newRow("one mebibyte") << QByteArray(R"({"upload":1048576,"download":"2097152"})") << ""
                                      << "1.0000"
                                      << "2.0000";
        // A missing or null count gives plain "0" with no decimals.
        QTest::newRow("null traffic") << QByteArray(R"({"upload":null})") << ""
                                      << "0"
                                      << "0";
        // A field that is present but not a number, such as "abc" or an empty string, still goes
        // through the conversion and gives "0.0000", unlike the plain "0" of an absent field.
        QTest::newRow("not a number") << QByteArray(R"({"upload":"abc","download":""})") << ""
                                      << "0.0000"
                                      << "0.0000";
        // 524288.0 / 1048576 = 0.5. The boolean true counts as present but not a number, so it
        // gives "0.0000".
        QTest::newRow("real bytes") << QByteArray(R"({"upload":524288.0,"download":true})") << ""
                                    << "0.5000"
                                    << "0.0000";
        // 1099511627776 bytes is 2^40, and 2^40 / 2^20 = 1048576, printed with four decimals; the
        // absent download stays "0".
        QTest::newRow("tebibyte") << QByteArray(R"({"upload":1099511627776})") << ""
                                  << "1048576.0000"
                                  << "0";
    }

    void statusFromJson() {
        QFETCH(QByteArray, doc);
        QFETCH(QString, hwVer);
        QFETCH(QString, upload);
        QFETCH(QString, download);
        const TrackerStatuses s = TrackerStatuses::fromJson(json::parse(doc));
        QCOMPARE(s.hwVer, hwVer);
        QCOMPARE(s.upload, upload);
        QCOMPARE(s.download, download);
    }

    // Text fields keep strings as they are and turn numbers and booleans into text, so 23 becomes
    // "23", 0.9 becomes "0.9" and true becomes "true". Null and missing fields both end up empty.
    void statusFromJsonTexts() {
        const TrackerStatuses s = TrackerStatuses::fromJson(
            json::parse(QByteArray(R"({"imei":"861234","rssi":23,"hdop":0.9,"satt":null,"gprs":true})")));
        QCOMPARE(s.imei, QStringLiteral("861234"));
        QCOMPARE(s.rssi, QStringLiteral("23"));
        QCOMPARE(s.hdop, QStringLiteral("0.9"));
        QCOMPARE(s.satt, QString());
        QCOMPARE(s.gprs, QStringLiteral("true"));
        QCOMPARE(s.opName, QString());
        // A field holding an array, or a document that is an array instead of an object, makes
        // fromJson throw JsonTypeError rather than return a partial status.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, TrackerStatuses::fromJson(json::parse(QByteArray(R"({"imei":[1]})"))));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, TrackerStatuses::fromJson(json::parse(QByteArray("[]"))));
    }

    // isNotEmpty needs each counted field filled, and isEmpty needs each counted field empty.
    // Neither test counts imsi, worktime, upload or download, so a partly filled status passes
    // neither test.
    void statusEmptiness() {
        TrackerStatuses s = allFilled();
        QVERIFY(s.isNotEmpty());
        QVERIFY(!s.isEmpty());

        s.imsi.clear();
        s.worktime.clear();
        s.upload.clear();
        s.download.clear();
        QVERIFY(s.isNotEmpty());  // those four take no part

        s = allFilled();
        s.satt.clear();
        // Clearing satt alone is enough to fail isNotEmpty, while the other filled fields keep
        // isEmpty false.
        QVERIFY(!s.isNotEmpty());
        QVERIFY(!s.isEmpty());

        TrackerStatuses t;
        QVERIFY(t.isEmpty());
        // Filling only the four uncounted fields leaves the status empty.
        t.imsi = t.worktime = t.upload = t.download = QStringLiteral("1");
        QVERIFY(t.isEmpty());
        // One counted field, here hdop, is enough to end emptiness.
        t.hdop = QStringLiteral("1");
        QVERIFY(!t.isEmpty());
    }

    // toString joins the fields with semicolons in a fixed order, imei first and download last,
    // and writes an empty slot for each empty field.
    void statusText() {
        TrackerStatuses s;
        s.imei = "1";
        s.download = "9";
        QCOMPARE(s.toString(), QStringLiteral("1;;;;;;;;;;;;;;;;;;;;9"));
    }

    // Limits are read from numbers or from text, where a decimal comma is accepted, then rounded
    // to the nearest integer with halves away from zero. So -3.5 gives -4, "12,6" gives 13 and
    // "-0,4" gives 0 with no sign; text that is not a number, or a missing limit, gives 0.
    void sensorFromJson_data() {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");

        QTest::newRow("minus three and a half") << QByteArray(R"({"lowerLimit":-3.5,"upperLimit":"abc"})") << "-4"
                                                << "0";
        QTest::newRow("decimal comma") << QByteArray(R"({"lowerLimit":"12,6","upperLimit":"-0,4"})") << "13"
                                       << "0";
        QTest::newRow("missing") << QByteArray("{}") << "0"
                                 << "0";
        QTest::newRow("integers") << QByteArray(R"({"lowerLimit":-20,"upperLimit":"300"})") << "-20"
                                  << "300";
        // Values beyond the 64-bit range are clamped to the qint64 minimum and maximum, and the
        // text "1e30" is read as a number as well.
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"lowerLimit":-1e30,"upperLimit":"1e30"})")
                                        << "-9223372036854775808"
                                        << "9223372036854775807";
    }

    // The limits are stored as text, so each expected value is compared as a string.
    void sensorFromJson() {
        QFETCH(QByteArray, doc);
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        const auto s = TrackerSensors::fromJson(json::parse(doc));
        QCOMPARE(s->lowerLimit, lower);
        QCOMPARE(s->upperLimit, upper);
    }

    // Number fields such as globalId become text. In toString the fields not given are empty
    // slots, except two that read 0, and value is not part of the text.
    void sensorFromJsonFields() {
        const auto s = TrackerSensors::fromJson(json::parse(QByteArray(
            R"({"globalId":2801,"sensorId":"3","ipsName":"fL10S","pgn":"A","lenth":16,"value":12.5,"modeFunction":null})")));
        QCOMPARE(s->toString(), QStringLiteral("2801;3;;;;;;fL10S;0;0;A;;16;;"));
        QCOMPARE(s->value, QStringLiteral("12.5"));
        // A pgn holding an object throws JsonTypeError instead of being turned into text.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, TrackerSensors::fromJson(json::parse(QByteArray(R"({"pgn":{}})"))));
    }

    // copy() returns a pointer to a new record equal to the original, so editing the copy's name
    // leaves the original untouched. toString writes the first 15 fields and leaves out the value.
    void sensorCopyIsIndependent() {
        TrackerSensors s{"1", "2", "3", "4", "5", "6", "7", "name", "9", "10", "11", "12", "13", "14", "15", "val"};
        const auto c = s.copy();
        QCOMPARE(*c, s);
        c->ipsName = "other";
        QCOMPARE(s.ipsName, QStringLiteral("name"));
        QCOMPARE(s.toString(), QStringLiteral("1;2;3;4;5;6;7;name;9;10;11;12;13;14;15"));
    }

    // A catalogue entry's numbers become text in the sensor record. The second and seventh slots
    // come out as 101 and 3 whatever the entry holds, the two slots after the name read 0, and the
    // value is written with at least one decimal.
    void fromCatalogSensor() {
        Sensors e;
        e.globalID = 2801;
        e.ipsName = "fuel";
        e.viewFunction = 2;
        e.extNum = 81;
        e.transformFunction = 4;
        e.sensorFunction = 14;
        e.startPos = 8;
        e.lenth = 16;
        e.holdTime = 5;
        e.averaging = 6;
        e.fullPgn = "18FEF100";
        e.value = 5;
        const auto s = TrackerSensors::fromCatalogSensor(e);
        QCOMPARE(*s, (TrackerSensors{"2801", "101", "2", "81", "4", "14", "3", "fuel", "0", "0", "18FEF100", "8", "16",
                                     "5", "6", "5.0"}));
        // 0.25 already has decimals and is written as it is, while -3 gains ".0" as 5 did.
        e.value = 0.25;
        QCOMPARE(TrackerSensors::fromCatalogSensor(e)->value, QStringLiteral("0.25"));
        e.value = -3;
        QCOMPARE(TrackerSensors::fromCatalogSensor(e)->value, QStringLiteral("-3.0"));
    }

    // A scanned entry sets only the id, name, full PGN text and value. The numeric pgn 65265 does
    // not appear, the pgn slot takes "FEF1", and the other slots get the same fixed and zero
    // values as in the catalogue conversion.
    void fromScannedSensor() {
        LibUnitEntity e;
        e.globalID = 7;
        e.ipsName = "spn";
        e.pgn = 65265;
        e.fullPgn = "FEF1";
        e.value = 12.5;
        const auto s = TrackerSensors::fromScannedSensor(e);
        QCOMPARE(*s, (TrackerSensors{"7", "101", "0", "0", "0", "0", "3", "spn", "0", "0", "FEF1", "0", "0", "0", "0",
                                     "12.5"}));
    }

    // The text form names every field with its value, leaves unset text fields blank, and shows
    // the two limits at their defaults of 10 and 30.
    void emnifyText() {
        EmnifyInfo e;
        e.description = "d";
        e.status = "active";
        QCOMPARE(e.toString(),
                 QStringLiteral("EmnifyInfo(description: d, simOperator: , volume: , volumeTX: , volumeRX: , sms: , "
                                "smsTX: , smsRX: , smsLimit: 10, trafficLimit: 30, id: , status: active)"));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTrackerData)
#include "tst_trackerdata.moc"
