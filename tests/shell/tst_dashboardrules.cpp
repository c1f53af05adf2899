// What the dashboard decides without widgets: the page size that fits the content area, the
// toast the side menu shows for each result word of adding and deleting a device, and what it
// tells of the ports a scan could not open.
#include "ui/kit/AppLocalizations.h"
#include "ui/shell/dashboard/DashboardRules.h"

#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using dashboard::ResultToast;

// These declarations let the enum and the list serve as QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(morvel::ToastType)
Q_DECLARE_METATYPE(QList<morvel::RefusedPort>)

class TestDashboardRules : public QObject {
    Q_OBJECT

private slots:
    void pageSize_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("size");
        // The rows fit a tile of 180 by 165 pixels: 900 / 180 = 5 columns and 500 / 165 = 3 rows,
        // which gives 15.
        QTest::newRow("900 by 500: 5 by 3") << QSize(900, 500) << 15;
        QTest::newRow("exactly one tile") << QSize(180, 165) << 1;
        // 359 / 180 and 329 / 165 both round down to 1, so one pixel short of a second column and
        // row still gives a single tile.
        QTest::newRow("one pixel short of a second column and row") << QSize(359, 329) << 1;
        QTest::newRow("two by two") << QSize(360, 330) << 4;
        // There is at least one column: 700 / 165 = 4 rows in 1 column gives 4.
        QTest::newRow("narrower than a tile: still one column") << QSize(100, 700) << 4;
        QTest::newRow("lower than a tile: still one row") << QSize(1000, 40) << 5;
        QTest::newRow("no area at all") << QSize(0, 0) << 1;
        // Empty and negative sizes fall back to one tile rather than zero or a negative count.
        QTest::newRow("an invalid size") << QSize(-1, -1) << 1;
    }

    void pageSize() {
        QFETCH(QSize, area);
        QFETCH(int, size);
        QCOMPARE(dashboard::pageSizeFor(area), size);
    }

    void resultToasts_data() {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ToastType>("type");
        QTest::addColumn<int>("ms");
        // The expected texts come from the current localization, so the rows hold whatever
        // language is installed.
        const AppLocalizations& t = AppLocalizations::current();
        const QString company = t.deviceOfAnotherCompany();
        // "unauthorized" is the only add word shown for 3000 ms; every other add toast lasts 2000
        // ms.
        QTest::newRow("add unauthorized") << true << "unauthorized" << company << ToastType::error << 3000;
        QTest::newRow("add ERROR") << true << "ERROR" << t.unknownError() << ToastType::error << 2000;
        QTest::newRow("add timeout") << true << "timeout" << t.unknownError() << ToastType::error << 2000;
        QTest::newRow("add NOT CONNECTED")
            << true << "NOT CONNECTED" << t.deviceIsOffline() << ToastType::error << 2000;
        QTest::newRow("add not found") << true << "not found" << t.imeiIncorrect() << ToastType::error << 2000;
        QTest::newRow("add OK") << true << "OK" << t.deviceAddedSuccessfully() << ToastType::success << 2000;
        QTest::newRow("add OFFLINE") << true << "OFFLINE" << t.deviceAddedSuccessfully() << ToastType::success << 2000;
        // When adding, BAD TOKEN gives the success toast; when deleting, it gives the error for
        // another company's device.
        QTest::newRow("add BAD TOKEN counts as done")
            << true << "BAD TOKEN" << t.deviceAddedSuccessfully() << ToastType::success << 2000;
        QTest::newRow("delete unauthorized") << false << "unauthorized" << company << ToastType::error << 3000;
        // An empty word when deleting gives the "device not connected" error.
        QTest::newRow("delete no device") << false << "" << t.deviceNotConnected() << ToastType::error << 2000;
        QTest::newRow("delete BAD TOKEN") << false << "BAD TOKEN" << company << ToastType::error << 3000;
        QTest::newRow("delete ERROR") << false << "ERROR" << t.unknownError() << ToastType::error << 2000;
        QTest::newRow("delete timeout") << false << "timeout" << t.unknownError() << ToastType::error << 2000;
        QTest::newRow("delete not found") << false << "not found" << t.imeiIncorrect() << ToastType::error << 2000;
        QTest::newRow("delete OK") << false << "OK" << t.deletedSuccessfully() << ToastType::success << 2000;
        // Any delete word not matched, such as "DONE", is taken as success.
        QTest::newRow("delete another answer")
            << false << "DONE" << t.deletedSuccessfully() << ToastType::success << 2000;
        QTest::newRow("delete NOT CONNECTED counts as done")
            << false << "NOT CONNECTED" << t.deletedSuccessfully() << ToastType::success << 2000;
    }

    void resultToasts() {
        QFETCH(bool, adding);
        QFETCH(QString, word);
        QFETCH(QString, text);
        QFETCH(ToastType, type);
        QFETCH(int, ms);
        // The add and delete mappings are separate functions, so the same word can give different
        // toasts.
        const ResultToast toast = adding ? dashboard::addResultToast(word) : dashboard::deleteResultToast(word);
        QCOMPARE(toast.text, text);
        QCOMPARE(toast.type, type);
        QCOMPARE(toast.duration, std::chrono::milliseconds(ms));
    }

    // Each refused port is named with what to do: join the port's own group (dialout when it is
    // not known) and log in again, on Linux only; close the program that holds it. The heading
    // counts the ports by the language's plural rules. Ports opened, or failed for another reason,
    // are not told.
    void portNotices_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QList<RefusedPort>>("refused");
        QTest::addColumn<bool>("onLinux");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("text");
        const RefusedPort usb{"/dev/ttyUSB0", PortRefusal::permissionDenied, "dialout"};
        const RefusedPort acm{"/dev/ttyACM0", PortRefusal::permissionDenied, "uucp"};
        const RefusedPort unknownGroup{"/dev/ttyUSB1", PortRefusal::permissionDenied, ""};
        const RefusedPort held{"/dev/ttyUSB2", PortRefusal::inUse, ""};
        // Both %1 in the template are replaced by one arg() call, so the group appears in the text
        // and in the command.
        const QString fix = QStringLiteral(
            "Add your user to the group \"%1\" (sudo usermod -aG %1 $USER), then log out and log in again.");
        QTest::newRow("none") << "en" << QList<RefusedPort>{} << true << QString() << QString();
        // A port with PortRefusal::none gives no notice, just as an empty list does.
        QTest::newRow("only a port that failed otherwise")
            << "en" << QList<RefusedPort>{{"/dev/ttyUSB3", PortRefusal::none, ""}} << true << QString() << QString();
        QTest::newRow("may not open, on Linux")
            << "en" << QList<RefusedPort>{usb} << true << "The port could not be opened"
            << "You may not open the port /dev/ttyUSB0. " + fix.arg("dialout");
        QTest::newRow("the port's own group")
            << "en" << QList<RefusedPort>{acm} << true << "The port could not be opened"
            << "You may not open the port /dev/ttyACM0. " + fix.arg("uucp");
        QTest::newRow("group not known: dialout")
            << "en" << QList<RefusedPort>{unknownGroup} << true << "The port could not be opened"
            << "You may not open the port /dev/ttyUSB1. " + fix.arg("dialout");
        // Off Linux the group advice is left out and only the first sentence stays.
        QTest::newRow("may not open, elsewhere")
            << "en" << QList<RefusedPort>{usb} << false << "The port could not be opened"
            << "You may not open the port /dev/ttyUSB0.";
        QTest::newRow("in use") << "en" << QList<RefusedPort>{held} << true << "The port could not be opened"
                                << "The port /dev/ttyUSB2 is in use by another program: close it there, then scan "
                                   "again.";
        QTest::newRow("two ports, one line each")
            << "en" << QList<RefusedPort>{usb, held} << true << "2 ports could not be opened"
            << "You may not open the port /dev/ttyUSB0. " + fix.arg("dialout") +
                   "\nThe port /dev/ttyUSB2 is in use by another program: close it there, then scan again.";
        QTest::newRow("uk one") << "uk" << QList<RefusedPort>{held} << true << "Не вдалося відкрити порт"
                                << "Порт /dev/ttyUSB2 зайнятий іншою програмою: закрийте його там, потім скануйте "
                                   "знову.";
        // Ukrainian plural forms differ by count: "порти" for 2 and "портів" for 5. The text is
        // left unchecked here, but the line count below still applies.
        QTest::newRow("uk two") << "uk" << QList<RefusedPort>{held, held} << true << "Не вдалося відкрити 2 порти"
                                << QString();
        QTest::newRow("uk five") << "uk" << QList<RefusedPort>{held, held, held, held, held} << true
                                 << "Не вдалося відкрити 5 портів" << QString();
    }
    void portNotices() {
        QFETCH(QString, language);
        QFETCH(QList<RefusedPort>, refused);
        QFETCH(bool, onLinux);
        QFETCH(QString, heading);
        QFETCH(QString, text);
        // The language is restored to English before any comparison. A failing QCOMPARE returns at
        // once, so this order keeps a failed row from leaving the next rows in Ukrainian.
        AppLocalizations::install(language);
        const std::optional<dashboard::PortNotice> notice = dashboard::portNotice(refused, onLinux);
        AppLocalizations::install(QStringLiteral("en"));
        // An empty expected heading means no notice at all.
        QCOMPARE(notice.has_value(), !heading.isEmpty());
        if (!notice) return;
        QCOMPARE(notice->heading, heading);
        if (!text.isEmpty()) QCOMPARE(notice->text, text);
        // Each refused port takes one line, so n ports give n - 1 line breaks.
        QCOMPARE(notice->text.count(u'\n'), refused.size() - 1);
    }
};

QTEST_GUILESS_MAIN(TestDashboardRules)
#include "tst_dashboardrules.moc"
