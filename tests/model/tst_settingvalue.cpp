// The one check of a setting's value, in one table: each kind of setting (text, a type the editor
// does not know, a drop-down, a whole number, a real number) against empty values, values that
// fail or pass the pattern, and values that do or do not read as the setting's number; with the
// row's verdict, whether the value may reach the device.

#include "model/SettingValue.h"

#include <QtTest>

#include <optional>

using namespace morvel;

Q_DECLARE_METATYPE(morvel::SettingValueFault)

class TestSettingValue : public QObject {
    Q_OBJECT

private slots:
    void fault_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("value");
        QTest::addColumn<SettingValueFault>("fault");
        QTest::addColumn<bool>("sendable");
        using F = SettingValueFault;
        const auto row = [](const char* name, const char* type, const char* pattern, const QString& value, F fault,
                            std::optional<bool> sendable = std::nullopt) {
            QTest::newRow(name) << QString::fromUtf8(type) << QString::fromUtf8(pattern) << value << fault
                                << sendable.value_or(fault == F::none);
        };
        // Empty comes first on the row, whatever the kind and even where the pattern would take it;
        // an empty text still reaches the device where its pattern takes it, an empty number never.
        row("text: empty", "string", "", "", F::empty, true);
        row("text: empty, pattern takes empty", "string", "^$", "", F::empty, true);
        row("text: empty, pattern wants a character", "string", ".", "", F::empty, false);
        row("text: empty, invalid pattern", "string", "([", "", F::empty, false);
        row("select: empty", "select", "", "", F::empty, true);
        row("whole: empty", "int", ".*", "", F::empty, false);
        row("real: empty", "float", "", "", F::empty, false);
        // Text: the pattern alone decides.
        row("text: empty pattern takes all", "string", "", "any thing", F::none);
        row("text: match anywhere", "string", "\\d\\d", "ab12cd", F::none);
        row("text: no match", "string", "^[a-z]+$", "ab1", F::wrongValue);
        row("text: invalid pattern refuses", "string", "([", "x", F::wrongValue);
        row("text: a number is text too", "string", "", "12.5", F::none);
        row("unknown type is text", "bool", "", "yes", F::none);
        row("no type is text", "", "^a", "abc", F::none);
        row("select holds text", "select", "^(x_)?[0-9]$", "3", F::none);
        row("select: no match", "select", "^[01]$", "2", F::wrongValue);
        // Whole numbers: the pattern, then the number.
        row("whole: number", "int", "^[0-9]+$", "30", F::none);
        row("whole: signed", "int", "", "-5", F::none);
        row("whole: leading zeros read", "int", "", "007", F::none);
        row("whole: pattern fails", "int", "^\\d{1,3}$", "1234", F::wrongValue);
        row("whole: not a number, pattern takes it", "int", ".", "abc", F::wrongValue);
        row("whole: not a number, empty pattern", "int", "", "12a", F::wrongValue);
        row("whole: a real is not whole", "int", "", "1.5", F::wrongValue);
        row("whole: blanks around", "int", "", " 5", F::wrongValue);
        row("whole: a lone sign", "int", "", "-", F::wrongValue);
        row("whole: at the 64-bit limit", "int", "", "9223372036854775807", F::none);
        row("whole: beyond 64 bits", "int", "", "9223372036854775808", F::wrongValue);
        // Real numbers.
        row("real: with a point", "float", "", "12.5", F::none);
        row("real: whole", "float", "", "12", F::none);
        row("real: not a number, pattern takes it", "float", ".*", "1,5", F::wrongValue);
        row("real: not finite", "float", "", "inf", F::wrongValue);
        row("real: pattern fails", "float", "^[0-9.]+$", "-1.5", F::wrongValue);
    }
    void fault() {
        QFETCH(QString, type);
        QFETCH(QString, pattern);
        QFETCH(QString, value);
        QFETCH(SettingValueFault, fault);
        QFETCH(bool, sendable);
        SettingModel setting;
        setting.id = QStringLiteral("0004");
        setting.type = type;
        setting.valRegex = pattern;
        QCOMPARE(settingValueFault(setting, value), fault);
        QCOMPARE(isSendableSettingValue(setting, value), sendable);
    }
};

QTEST_GUILESS_MAIN(TestSettingValue)
#include "tst_settingvalue.moc"
