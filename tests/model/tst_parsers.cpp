// Readers of the tracker's reply lines: status line positions and traffic, setting lines,
// sensor lines with their data lines, limits and the order of setting ids.

#include "model/FilePathManager.h"
#include "model/Parsers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace morvel;

namespace {

// Messages gathered by captureMessages while it is the installed handler; cleared before each use.
QStringList g_messages;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& msg) { g_messages << msg; }

// An INFO line of `parts` parts where part i is "p<i>" (parts 0 and 1 "INFO", "STAT").
QStringList infoParts(int parts) {
    // infoParts(4).join(':') gives "INFO:STAT:p2:p3", so each expected field text names the
    // position it was read from.
    QStringList p;
    for (int i = 0; i < parts; ++i) p << QStringLiteral("p%1").arg(i);
    if (parts > 0) p[0] = QStringLiteral("INFO");
    if (parts > 1) p[1] = QStringLiteral("STAT");
    return p;
}

// Builds a "SENS:"-prefixed line of colon-separated fields f0, f1 and so on, with field 7 set to
// the name when there are more than seven fields; sensorLine(15) ends "...:f6:nm:f8:...:f14".
QString sensorLine(int fields, const QString& name = QStringLiteral("nm")) {
    QStringList f;
    for (int i = 0; i < fields; ++i) f << QStringLiteral("f%1").arg(i);
    if (fields > 7) f[7] = name;
    return QStringLiteral("SENS:") + f.join(u':');
}

}  // namespace

class TestParsers : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Log lines that the parsers write go under this temporary folder.
    void initTestCase() { FilePathManager::setExecutableDirectory(dir.path()); }

    // Fields are taken by position after splitting at every colon: part 7 is skipped, parts 4 and
    // 5 join with " / ", parts 16 and 17 join back with ':' because the server address held a
    // colon, parts 20 and 21 join with ", ", and with only 25 parts the traffic fields stay "0".
    void statusPositions() {
        const TrackerStatuses s = statusFromString(infoParts(25).join(u':'));
        QCOMPARE(s.imei, QStringLiteral("p2"));
        QCOMPARE(s.imsi, QStringLiteral("p3"));
        QCOMPARE(s.hwVer, QStringLiteral("p4 / p5"));
        QCOMPARE(s.mcuVer, QStringLiteral("p6"));
        QCOMPARE(s.sim, QStringLiteral("p8"));  // part 7 is not read
        QCOMPARE(s.gsm, QStringLiteral("p9"));
        QCOMPARE(s.rssi, QStringLiteral("p10"));
        QCOMPARE(s.opName, QStringLiteral("p11"));
        QCOMPARE(s.gprs, QStringLiteral("p12"));
        QCOMPARE(s.gprsIp, QStringLiteral("p13"));
        QCOMPARE(s.ntp, QStringLiteral("p14"));
        QCOMPARE(s.connect, QStringLiteral("p15"));
        QCOMPARE(s.server, QStringLiteral("p16:p17"));
        QCOMPARE(s.date, QStringLiteral("p18"));
        QCOMPARE(s.gpsSync, QStringLiteral("p19"));
        QCOMPARE(s.gpsPos, QStringLiteral("p20, p21"));
        QCOMPARE(s.hdop, QStringLiteral("p22"));
        QCOMPARE(s.satt, QStringLiteral("p23"));
        QCOMPARE(s.worktime, QStringLiteral("p24"));
        QCOMPARE(s.upload, QStringLiteral("0"));
        QCOMPARE(s.download, QStringLiteral("0"));
        QVERIFY(s.isNotEmpty());
    }

    // Fewer than 25 parts give a status equal to the default one. Traffic is read only with 27 or
    // more parts, from parts 25 and 26, as bytes divided by 1048576 with four decimals: 1572864
    // gives "1.5000" and 1 gives "0.0000". Text that is no number, or empty, gives "0.0000". The
    // count is not held in 64 bits: 2^64 bytes gives 2^44, "17592186044416.0000", and a negative
    // count stays negative.
    void statusThresholds_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("download");

        auto with = [](int parts, const QString& up, const QString& down) {
            QStringList p = infoParts(parts);
            if (parts > 25) p[25] = up;
            if (parts > 26) p[26] = down;
            return p.join(u':');
        };
        QTest::newRow("empty line") << QString() << true << QString() << QString();
        QTest::newRow("24 parts") << infoParts(24).join(u':') << true << QString() << QString();
        QTest::newRow("25 parts") << infoParts(25).join(u':') << false << "0"
                                  << "0";
        QTest::newRow("26 parts: traffic not read") << with(26, "2097152", "") << false << "0"
                                                    << "0";
        QTest::newRow("27 parts: 2 MiB up") << with(27, "2097152", "1048576") << false << "2.0000"
                                            << "1.0000";
        QTest::newRow("27 parts: fractions") << with(27, "1572864", "1") << false << "1.5000"
                                             << "0.0000";
        QTest::newRow("27 parts: not a number") << with(27, "abc", "1.5") << false << "0.0000"
                                                << "0.0000";
        QTest::newRow("27 parts: empty parts") << with(27, "", "") << false << "0.0000"
                                               << "0.0000";
        QTest::newRow("28 parts: extra ignored") << with(28, "0", "1048576") << false << "0.0000"
                                                 << "1.0000";
        QTest::newRow("beyond 64 bits") << with(27, "18446744073709551616", "-1048576") << false
                                        << "17592186044416.0000"
                                        << "-1.0000";
    }

    void statusThresholds() {
        QFETCH(QString, line);
        QFETCH(bool, empty);
        QFETCH(QString, upload);
        QFETCH(QString, download);
        const TrackerStatuses s = statusFromString(line);
        QCOMPARE(s.isEmpty(), empty);
        if (empty) {
            QCOMPARE(s, TrackerStatuses{});
        } else {
            QCOMPARE(s.upload, upload);
            QCOMPARE(s.download, download);
        }
    }

    // The first two parts are not checked, so a line with any prefix is read by position as long
    // as it has enough parts.
    void statusReadByPositionWhateverThePrefix() {
        QStringList p = infoParts(25);
        p[0] = QStringLiteral("GARBAGE");
        p[1] = QString();
        const TrackerStatuses s = statusFromString(p.join(u':'));
        QCOMPARE(s.imei, QStringLiteral("p2"));
        QCOMPARE(s.worktime, QStringLiteral("p24"));
    }

    // Each line is cut at its first colon and the rest is trimmed; with at least five characters
    // left, the first four are the id and everything from the sixth on is the value, whatever the
    // fifth is. So "SETT:0004X" gives id 0004 with an empty value, and "SETT:0004" is skipped. The
    // prefix is not checked, a repeated id keeps one entry holding the last value, and colons
    // inside the value stay.
    void settings_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");  // key=value pairs in map order

        QTest::newRow("plain") << QStringList{"SETT:0004:abc", "SETT:0010:5"} << QStringList{"0004=abc", "0010=5"};
        QTest::newRow("no value after the colon") << QStringList{"SETT:0004:"} << QStringList{"0004="};
        QTest::newRow("id and one character") << QStringList{"SETT:0004X"} << QStringList{"0004="};
        QTest::newRow("four characters skipped") << QStringList{"SETT:0004", "SETT: 004 "} << QStringList{};
        QTest::newRow("no colon skipped") << QStringList{"garbage line", ""} << QStringList{};
        QTest::newRow("later id wins in place")
            << QStringList{"SETT:0004:a", "SETT:0005:b", "SETT:0004:c"} << QStringList{"0004=c", "0005=b"};
        QTest::newRow("trimmed ends, inner blanks kept")
            << QStringList{"SETT:  0004:a b  c \r\n"} << QStringList{"0004=a b  c"};
        QTest::newRow("value with colons") << QStringList{"SETT:0016:host:8080"} << QStringList{"0016=host:8080"};
        QTest::newRow("fifth character not checked") << QStringList{"X:0004=value"} << QStringList{"0004=value"};
    }

    void settings() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        const SettingsMap map = settingsFromStringTEST(lines);
        QStringList got;
        // The map is read in its own iteration order, so each expected list fixes that order as
        // well as the pairs.
        for (const auto& [k, v] : map) got << k + u'=' + v;
        QCOMPARE(got, expected);
    }

    // A line counts only if it starts with "SENS:" and has at least 15 fields after it; fields
    // past the fifteenth are dropped, and a line missing the prefix or its colon is skipped
    // without stopping the lines after it.
    void sensorLines_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("count");

        QTest::newRow("none") << QStringList{} << 0;
        QTest::newRow("14 fields skipped") << QStringList{sensorLine(14)} << 0;
        QTest::newRow("15 fields") << QStringList{sensorLine(15)} << 1;
        QTest::newRow("16 fields, extra ignored") << QStringList{sensorLine(16)} << 1;
        QTest::newRow("wrong prefix skipped") << QStringList{sensorLine(15).mid(1), "SENS", sensorLine(15)} << 1;
    }

    void sensorLines() {
        QFETCH(QStringList, lines);
        QFETCH(int, count);
        const SensorList list = sensorsFromString(lines, {});
        QCOMPARE(list.size(), count);
        for (const auto& s : list) {
            // toString joins the fifteen fields with ';', so a sixteenth field leaves no trace.
            // Field 0 is the global id, field 7 the name and field 14 the averaging; with no data
            // lines the value stays empty.
            QCOMPARE(s->toString(), sensorLine(15).mid(5).replace(u':', u';'));
            QCOMPARE(s->globalId, QStringLiteral("f0"));
            QCOMPARE(s->ipsName, QStringLiteral("nm"));
            QCOMPARE(s->averaging, QStringLiteral("f14"));
            QCOMPARE(s->value, QString());
        }
    }

    // Data lines are matched to sensors by position: the i-th line sets the i-th sensor's value to
    // the fourth field after "SENS:DATA:". Sensors without a line keep an empty value, and lines
    // past the last sensor are dropped. A line with only three fields or a wrong prefix still
    // takes its position and leaves that sensor empty, and fields after the fourth are ignored.
    void dataLines_data() {
        QTest::addColumn<int>("sensors");
        QTest::addColumn<QStringList>("data");
        QTest::addColumn<QStringList>("values");

        QTest::newRow("fewer data lines")
            << 3 << QStringList{"SENS:DATA:a:b:c:v0", "SENS:DATA:a:b:c:v1"} << QStringList{"v0", "v1", ""};
        QTest::newRow("more data lines") << 2
                                         << QStringList{"SENS:DATA:a:b:c:v0", "SENS:DATA:a:b:c:v1",
                                                        "SENS:DATA:a:b:c:v2"}
                                         << QStringList{"v0", "v1"};
        QTest::newRow("three fields keep the position")
            << 2 << QStringList{"SENS:DATA:a:b:c", "SENS:DATA:a:b:c:v1"} << QStringList{"", "v1"};
        QTest::newRow("wrong prefix keeps the position")
            << 2 << QStringList{"SENS:a:b:c:v0", "SENS:DATA:a:b:c:v1:extra"} << QStringList{"", "v1"};
        QTest::newRow("empty fourth field") << 1 << QStringList{"SENS:DATA:a:b:c:"} << QStringList{""};
    }

    void dataLines() {
        QFETCH(int, sensors);
        QFETCH(QStringList, data);
        QFETCH(QStringList, values);
        QStringList lines;
        // Each sensor gets its own name: s0, s1 and so on.
        for (int i = 0; i < sensors; ++i) lines << sensorLine(15, QStringLiteral("s%1").arg(i));
        const SensorList list = sensorsFromString(lines, data);
        QStringList got;
        for (const auto& s : list) got << s->value;
        QCOMPARE(got, values);
    }

    // With no sensor lines, the data lines have nothing to attach to and the list is empty.
    void dataLinesWithoutSensors() { QVERIFY(sensorsFromString({}, {"SENS:DATA:a:b:c:v0"}).isEmpty()); }

    // Parsing two sensors writes exactly one message, a summary with the count. The previous
    // handler is put back before checking, so a failing check reports through it.
    void sensorParseIsLogged() {
        g_messages.clear();
        const auto previous = qInstallMessageHandler(captureMessages);
        sensorsFromString({sensorLine(15), sensorLine(15)}, {});
        qInstallMessageHandler(previous);
        QVERIFY2(g_messages.size() == 1 && g_messages[0].endsWith("| [sensorsFromString] ALL OK: parsed 2 sensors"),
                 qPrintable(g_messages.join(u'|')));
    }

    // parseSensorLimit trims blanks, takes a comma as the decimal point and accepts an exponent,
    // and rounds halves away from zero: 2,5 gives 3, -2.5 gives -3, -3,5 gives -4, 12,4 gives 12.
    // Empty or unreadable text, two commas, inf, nan and a real past the double range such as
    // 1e999 give 0; readable values past int64 clamp to its ends, and the int64 limits themselves
    // come back exactly.
    void limits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();

        QTest::newRow("integer") << "15" << qint64(15);
        QTest::newRow("negative") << "-2" << qint64(-2);
        QTest::newRow("plus sign") << "+7" << qint64(7);
        QTest::newRow("decimal comma") << "2,5" << qint64(3);
        QTest::newRow("negative half") << "-2.5" << qint64(-3);
        QTest::newRow("negative comma half") << "-3,5" << qint64(-4);
        QTest::newRow("below half") << "12,4" << qint64(12);
        QTest::newRow("exponent") << "1.5e2" << qint64(150);
        QTest::newRow("blanks around") << " 42 " << qint64(42);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("no digits") << "abc" << qint64(0);
        QTest::newRow("two commas") << "1,2,3" << qint64(0);
        QTest::newRow("inf") << "inf" << qint64(0);
        QTest::newRow("nan") << "nan" << qint64(0);
        QTest::newRow("int64 max") << "9223372036854775807" << kMax;
        QTest::newRow("int64 min") << "-9223372036854775808" << kMin;
        QTest::newRow("beyond int64") << "99999999999999999999" << kMax;
        QTest::newRow("beyond int64 negative") << "-99999999999999999999" << kMin;
        QTest::newRow("huge real") << "1e300" << kMax;
        QTest::newRow("huge negative real") << "-1,5e300" << kMin;
        QTest::newRow("overflowing real") << "1e999" << qint64(0);
    }

    void limits() {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(parseSensorLimit(text), expected);
    }

    // Keys sort by hex value, ignoring letter case and leading zeros, with no 64-bit limit: a
    // 20-digit key sorts after FFFFFFFFFFFFFFFF. Text that is not hex, or empty, counts as zero,
    // and keys of equal value keep their input order, so "zz" stays ahead of "".
    void sortKeys_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("sorted");

        QTest::newRow("hex values") << QStringList{"000A", "0004", "0010"} << QStringList{"0004", "000A", "0010"};
        QTest::newRow("letter case") << QStringList{"00ff", "00FE", "0100"} << QStringList{"00FE", "00ff", "0100"};
        QTest::newRow("longer than 64 bits") << QStringList{"10000000000000000000", "FFFFFFFFFFFFFFFF", "0001"}
                                             << QStringList{"0001", "FFFFFFFFFFFFFFFF", "10000000000000000000"};
        QTest::newRow("non-hex counts as zero")
            << QStringList{"0002", "zz", "0001", ""} << QStringList{"zz", "", "0001", "0002"};
        QTest::newRow("leading zeros") << QStringList{"00000B", "A"} << QStringList{"A", "00000B"};
    }

    void sortKeys() {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, sorted);
        morvel::sortKeys(keys);
        QCOMPARE(keys, sorted);
    }
};

QTEST_GUILESS_MAIN(TestParsers)
#include "tst_parsers.moc"
