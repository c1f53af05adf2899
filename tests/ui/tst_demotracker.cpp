// A simulated tracker of the demo world, worked by hand through the real window: its status
// cards, every kind of setting editor (whole, real, drop-down, secret with show/hide, text with a
// pattern), the advanced group that PRO mode brings, an upload read back, the firmware update
// over the COM port (after which the tracker's uptime counts from its restart) and the fuel-level
// and tachograph cards of the add-sensor menu. Each step is checked on what the window shows and
// on what the simulated tracker received.

#include "BuildSettings.h"
#include "state/Data.h"
#include "DemoWalk.h"
#include "DemoWorld.h"
#include "ScreenHarness.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/dashboard/Dashboard.h"
#include "ui/shell/login/AuthGateway.h"
#include "ui/shell/login/LoginPage.h"
#include "ui/shell/management/Management.h"
#include "ui/tools/UploadScreen.h"
#include "ui/tools/settings/SettingsScreen.h"
#include "ui/tools/status/StatusScreen.h"
#include "ui/tools/status/StatusWidgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace morvel::testbed;
using namespace std::chrono_literals;

namespace {

// A firmware update restarts the tracker twice, each time waited for by the protocol's own waits.
constexpr auto kUpdate = 90s;

// The one visible widget of that type and name, or null.
template <typename T>
T* shown(ScreenHarness& h, const QString& name) {
    // findChildren collects every descendant of the window with that object name. Requiring
    // exactly one match keeps the helper from picking one at random when a name repeats. No match,
    // two or more matches, or a single hidden one all give null, so callers can poll on the result
    // with waitUntil until the widget is visible.
    const auto all = h.window().findChildren<T*>(name);
    return all.size() == 1 && all.first()->isVisible() ? all.first() : nullptr;
}

// Expands the settings group (when it is collapsed) and waits for the editor row of the setting.
bool expandFor(ScreenHarness& h, int group, const QString& id) {
    // Group headers are named by their number, so group 1 is looked up as settingsGroupHeader_1.
    const QString header = QStringLiteral("settingsGroupHeader_%1").arg(group);
    // The header is waited for first because the groups may not be built yet when the tab opens.
    // Without a header there is nothing to click, and the function reports failure at once.
    if (!h.waitUntil([&] { return h.has<QWidget>(header); }, kLong)) return false;
    // The header is clicked only when the setting's row is not already visible, so a group that is
    // already open is left as it is.
    if (!shown<QWidget>(h, QStringLiteral("settingWidget_") + id)) h.click(header);
    // Success means the row is visible, whether or not a click was needed. This wait has no
    // timeout argument, so it uses the harness's default wait.
    return h.waitUntil([&] { return shown<QWidget>(h, QStringLiteral("settingWidget_") + id) != nullptr; });
}

// An empty string stands both for a helper label that is not shown and for one with no text. Step
// 3 polls this until it reads a given text.
QString helper(ScreenHarness& h, const QString& id) {
    auto* label = shown<QLabel>(h, QStringLiteral("settingHelper_") + id);
    return label ? label->text() : QString();
}

// Badge names are the card name plus Badge, so sim is looked up as simBadge. A missing or hidden
// badge reads <hidden>, which is never one of the expected texts, so a comparison with Connected
// fails instead of matching an empty string.
QString badge(ScreenHarness& h, const QString& name) {
    auto* b = h.window().findChild<status::StatusBadge*>(name + QStringLiteral("Badge"));
    return b && b->isVisible() ? b->text() : QStringLiteral("<hidden>");
}

QString rowValue(ScreenHarness& h, const QString& name) {
    auto* v = h.window().findChild<QLabel*>(name + QStringLiteral("Value"));
    return v ? v->text() : QStringLiteral("<none>");
}

// The lines that write settings to the tracker, in order.
QStringList settingWrites(const FakeTracker& tracker) {
    // Every line that starts with SETT: is kept in the order received, except the read request.
    // Keeping the order lets step 4 check that the save command comes last.
    QStringList out;
    for (const QString& line : tracker.receivedLines())
        if (line.startsWith(u"SETT:") && line != u"SETT:read") out << line;
    return out;
}

}  // namespace

// A Qt Test class: QTEST_MAIN runs each private slot as a test, and initTestCase runs once before
// the others. The prefsDir member lives as long as the test object, so its folder exists for the
// whole run and is removed when the object is destroyed.
class TestDemoTracker : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;

    // Opens the simulated tracker from its card on the dashboard.
    static bool openTracker(ScreenHarness& h) {
        // The dashboard is polled until some card is visible and holds a tracker with the
        // simulated IMEI and the COM source. Both must match. When several cards fit, the last one
        // in findChildren order wins.
        DeviceCard* card = nullptr;
        h.waitUntil(
            [&] {
                for (auto* c : h.window().findChildren<DeviceCard*>())
                    if (c->isVisible() && c->tracker() && c->tracker()->imei == kSimulatedImei &&
                        c->tracker()->source == u"COM")
                        card = c;
                return card != nullptr;
            },
            kLong);
        // The result of waitUntil is not used. Instead, a card still null after the timeout is
        // caught here, and so is a click that fails.
        if (!card || !h.click(card)) return false;
        // Opening counts as done only when all three hold: the management screen is current, the
        // overlay is gone, and the data model's selected tracker has the simulated IMEI.
        return h.waitForScreen<Management>(kLong) && h.waitUntil([&] { return !h.overlayShown(); }, kLong) &&
               h.data().selectedTracker && h.data().selectedTracker->imei == kSimulatedImei;
    }

    // Uploads from the upload tab and waits for its end without a complaint.
    static bool upload(ScreenHarness& h) {
        // openTab switches the sidebar to the upload tab and gives its screen, or null if it does
        // not come within kLong.
        UploadScreen* screen = openTab<UploadScreen>(h, SidebarTab::upload, kLong);
        // A missing screen or a missing upload button both end the upload as failed.
        if (!screen || !h.click(screen->findChild<QWidget*>(QStringLiteral("uploadButton")))) return false;
        // The upload is clean only when it has ended (not busy and no overlay) and has left
        // neither a dialog nor a toast. Either one counts as a complaint, and the caller prints
        // the toast in its failure message.
        return h.waitUntil([&] { return !screen->isBusy() && !h.overlayShown(); }, kLong) && h.dialogCount() == 0 &&
               h.toastText().isEmpty();
    }

private slots:
    // Runs once before the test slot. The application's preferences are kept in the temporary
    // folder under this test's name, away from the user's own.
    void initTestCase() { keepPreferencesIn(prefsDir.path(), QStringLiteral("tst_demotracker")); }

    // One long scenario in which each step builds on what the previous ones left: signed in, the
    // tracker unlocked, the new port password uploaded, PRO mode on. So the steps cannot be
    // reordered or run alone.
    void workingOneTracker() {
        DemoWorld world;
        QVERIFY(startWorld(world));
        // The fake tracker on the simulated port is read directly, to check what the application
        // actually sent it.
        FakeTracker* tracker = world.tracker(kSimulatedPort);
        QVERIFY(tracker);

        ScreenHarness h({.serverSecond = 1s, .world = &world});
        // The walk is given the source tree root, two levels above the test data folder. Step 7
        // reads the tachograph catalogue from the same root.
        prepareWalk(h, QStringLiteral(MORVEL_TEST_DATA "/../.."));
        Data& data = h.data();

        // ---- 1. Sign in; the locked tracker asks for its password on the dashboard.
        h.navigator().reset(new AuthGateway(data));
        QVERIFY2(h.waitForScreen<LoginPage>(kLong), "step 1: the login page did not come");
        QVERIFY2(logInAsDemo(h, QString::fromLatin1(DemoWorld::kPassword), kLong),
                 "step 1: signing in did not lead to the dashboard");
        QLineEdit* asked = nullptr;
        // The assignment inside the lambda keeps the field that was found. Here the wait only
        // proves that the password dialog came.
        QVERIFY2(h.waitUntil([&] { return (asked = shown<QLineEdit>(h, QStringLiteral("appDialogInput"))); }, kLong),
                 "step 1: the locked tracker asked for no password");
        // The dashboard's cards come while the dialog is up.
        QVERIFY2(h.waitUntil(
                     [&] {
                         // The dashboard builds its cards behind the dialog, so any visible card
                         // with the simulated IMEI counts, whatever its source.
                         for (auto* c : h.window().findChildren<DeviceCard*>())
                             if (c->isVisible() && c->tracker() && c->tracker()->imei == kSimulatedImei) return true;
                         return false;
                     },
                     kLong),
                 "step 1: the tracker has no card");
        // The field is looked up again right before typing, instead of reusing the pointer kept by
        // the first wait.
        QVERIFY(h.waitUntil([&] { return (asked = shown<QLineEdit>(h, QStringLiteral("appDialogInput"))); }));
        // The field takes the locked tracker's own password, not the account password used to sign
        // in.
        QVERIFY(h.type(asked, QString::fromLatin1(DemoWorld::kLockedPassword)));
        QVERIFY(h.click(QStringLiteral("appDialogSecondButton")));
        // If the dialog stays, the failure message lists what both COM5 and COM3 received, so it
        // shows which port got the unlock attempt.
        QVERIFY2(h.waitUntil([&] { return h.dialogCount() == 0 && !h.overlayShown(); }, kLong),
                 qPrintable(QStringLiteral("step 1: the password dialog stayed; ") + dialogText(h) +
                            QStringLiteral("; COM5 received ") +
                            world.tracker(QStringLiteral("COM5"))->receivedLines().join(QStringLiteral(" | ")) +
                            QStringLiteral("; COM3 received ") +
                            world.tracker(QStringLiteral("COM3"))->receivedLines().join(QStringLiteral(" | "))));

        // ---- 2. Open the tracker: the status cards read a working tracker.
        QVERIFY2(openTracker(h), "step 2: the tracker did not open");
        // The edits in step 3 are checked against this record, the application's copy of the
        // tracker, and not against the fake tracker.
        const TrackerDataPtr device = data.selectedTracker;
        QVERIFY2(h.waitUntil([&] { return shown<StatusScreen>(h, QStringLiteral("statusScreen")) != nullptr; }, kLong),
                 "step 2: the status tab is not shown");
        // The sim, gsm and connection badges must each read Connected. Each one is polled, because
        // the status fills in after the tab opens.
        for (const QString& name : {QStringLiteral("sim"), QStringLiteral("gsm"), QStringLiteral("connection")})
            QVERIFY2(h.waitUntil([&] { return badge(h, name) == u"Connected"; }),
                     qPrintable(QStringLiteral("step 2: %1 reads %2").arg(name, badge(h, name))));
        // Once the first badges have appeared, the remaining ones are compared once, without
        // waiting.
        QCOMPARE(badge(h, QStringLiteral("gprs")), QStringLiteral("Connected 4G"));
        QCOMPARE(badge(h, QStringLiteral("sync")), QStringLiteral("External antenna"));
        QCOMPARE(rowValue(h, QStringLiteral("satellites")), QStringLiteral("11 SAT"));
        QCOMPARE(rowValue(h, QStringLiteral("firmware")), QStringLiteral("2.0.0 / 1.0"));
        // The update button must be offered before the update, and step 6 checks that it is gone
        // afterwards. The uptime check that follows works like this: 93784 s is 86400 s (1 d.)
        // plus 7200 s (02 h) plus 184 s, so the row starts at 1 d. 02:03. The prefix 1 d. 02:0
        // then still holds while the minutes stay below ten, about six more minutes of run time.
        QVERIFY2(shown<QWidget>(h, QStringLiteral("firmwareUpdateButton")), "step 2: no firmware update is offered");
        // Up for a day and two hours (93784 s when the world started, counting since).
        QVERIFY2(rowValue(h, QStringLiteral("uptime")).startsWith(u"1 d. 02:0"),
                 qPrintable(QStringLiteral("step 2: the uptime reads ") + rowValue(h, QStringLiteral("uptime"))));

        // ---- 3. Settings: one editor of each kind; the advanced group stays hidden without PRO mode.
        QVERIFY2(openTab<SettingsScreen>(h, SidebarTab::settings, kLong), "step 3: the settings tab did not open");
        // Group 1 is expanded down to the period's row. Groups 2 and 3 only need to have headers.
        // Group 9, the one step 5 shows as Advanced, must be absent while PRO mode is off.
        QVERIFY2(expandFor(h, 1, QStringLiteral("0001")), "step 3: the connection group shows no period");
        for (int group : {2, 3}) QVERIFY(h.has<QWidget>(QStringLiteral("settingsGroupHeader_%1").arg(group)));
        QVERIFY(!h.has<QWidget>(QStringLiteral("settingsGroupHeader_9")));
        // The name label next to the editor shows the setting's display name, not its id.
        QCOMPARE(shown<QLabel>(h, QStringLiteral("settingName_0001"))->text(), QStringLiteral("Data sending period"));

        // Whole number: only digits are taken.
        auto* period = shown<QLineEdit>(h, QStringLiteral("settingInput_0001"));
        QVERIFY(period);
        // The editor starts from the 60 the tracker holds.
        QCOMPARE(period->text(), QStringLiteral("60"));
        // Typing 3x0 into the whole-number editor drops the x, so the field holds 30. The wait
        // below checks that the record received 30 and not the raw text.
        QVERIFY(h.type(period, QStringLiteral("3x0")));
        QVERIFY(h.waitUntil([&] { return setting(device, QStringLiteral("0001")) == u"30"; }));
        // Text with a pattern: a value it refuses is marked, one it takes is not.
        QVERIFY(h.type(QStringLiteral("settingInput_0002"), QStringLiteral("bad host!")));
        // The pattern editor refuses bad host! and its helper then reads Wrong value. The failure
        // message shows the helper as it was read.
        QVERIFY2(h.waitUntil([&] { return helper(h, QStringLiteral("0002")) == u"Wrong value"; }),
                 qPrintable(QStringLiteral("step 3: the server's helper reads ") + helper(h, QStringLiteral("0002"))));
        // A value the pattern takes brings back the setting's own helper text, so the wait below
        // checks that the mark is gone.
        QVERIFY(h.type(shown<QLineEdit>(h, QStringLiteral("settingInput_0002")), QStringLiteral("track.example.org")));
        QVERIFY(h.waitUntil([&] { return helper(h, QStringLiteral("0002")) == u"Host name or IP address"; }));
        // Drop-down: TCP to UDP.
        auto* protocol = shown<QComboBox>(h, QStringLiteral("settingDropDown_0005"));
        QVERIFY(protocol);
        // The drop-down starts at TCP, the tracker's current choice.
        QCOMPARE(protocol->currentText(), QStringLiteral("TCP"));
        // Key_Down moves the drop-down to the next entry, UDP. The record then stores that choice
        // as 1, not as the text UDP.
        QVERIFY(h.key(protocol, Qt::Key_Down));
        QVERIFY(h.waitUntil([&] { return setting(device, QStringLiteral("0005")) == u"1"; }));

        // Secret: masked, shown and masked again by its eye; a new password.
        QVERIFY2(expandFor(h, 2, QStringLiteral("0012")), "step 3: the security group shows no port password");
        auto* secret = shown<QLineEdit>(h, QStringLiteral("settingInput_0012"));
        QVERIFY(secret);
        // The secret editor starts masked.
        QCOMPARE(secret->echoMode(), QLineEdit::Password);
        // The masked field already holds the tracker's current port password.
        QCOMPARE(secret->text(), QString::fromLatin1(DemoWorld::kPortPassword));
        // Each click on the eye is followed by a wait on the echo mode. The field is looked up
        // again on each poll instead of reusing secret.
        QVERIFY(h.click(QStringLiteral("settingEye_0012")));
        QVERIFY(h.waitUntil([&] {
            auto* e = shown<QLineEdit>(h, QStringLiteral("settingInput_0012"));
            return e && e->echoMode() == QLineEdit::Normal;
        }));
        QVERIFY(h.click(QStringLiteral("settingEye_0012")));
        QVERIFY(h.waitUntil([&] {
            auto* e = shown<QLineEdit>(h, QStringLiteral("settingInput_0012"));
            return e && e->echoMode() == QLineEdit::Password;
        }));
        // This password is used again later: step 4 checks that the tracker took it, and step 6
        // checks that each restart of the update is unlocked with it.
        const QString newPassword = QStringLiteral("8642");
        QVERIFY(h.type(QStringLiteral("settingInput_0012"), newPassword));
        QVERIFY(h.waitUntil([&] { return setting(device, QStringLiteral("0012")) == newPassword; }));

        // Real number: a whole number typed is stored with its fraction.
        QVERIFY2(expandFor(h, 3, QStringLiteral("0006")), "step 3: the motion group shows no speed limit");
        // The real-number editor starts at 90.5.
        QCOMPARE(shown<QLineEdit>(h, QStringLiteral("settingInput_0006"))->text(), QStringLiteral("90.5"));
        QVERIFY(h.type(QStringLiteral("settingInput_0006"), QStringLiteral("80")));
        // Typing 80 ends up in the record as 80.0, with its fraction added.
        QVERIFY(h.waitUntil([&] { return setting(device, QStringLiteral("0006")) == u"80.0"; }));
        // Until the upload, edits change only the application's record, so the fake tracker still
        // holds 60 for the period.
        QCOMPARE(tracker->setting(QStringLiteral("0001")), QStringLiteral("60"));  // nothing sent yet

        // ---- 4. Upload: the tracker holds every value, and its password is the new one.
        tracker->clearReceived();
        QVERIFY2(upload(h), qPrintable(QStringLiteral("step 4: the upload reported ") + h.toastText()));
        const QStringList writes = settingWrites(*tracker);
        // Each edited setting must be among the writes. Their order is not checked here, only that
        // the save comes last.
        for (const QString& line : {QStringLiteral("SETT:0001:30"), QStringLiteral("SETT:0002:track.example.org"),
                                    QStringLiteral("SETT:0005:1"), QStringLiteral("SETT:0006:80.0"),
                                    QStringLiteral("SETT:0012:") + newPassword})
            QVERIFY2(writes.contains(line),
                     qPrintable(QStringLiteral("step 4: no %1 in ").arg(line) + writes.join(QStringLiteral(" | "))));
        QCOMPARE(writes.last(), QStringLiteral("SETT:save"));
        // The tracker's whole table after the upload, compared in order. It holds the five edited
        // values, and every setting left untouched, such as 0003 and 0004, keeps its value.
        QCOMPARE(tracker->settings(), (QList<QPair<QString, QString>>{{"0001", "30"},
                                                                      {"0002", "track.example.org"},
                                                                      {"0003", "21000"},
                                                                      {"0004", "internet"},
                                                                      {"0005", "1"},
                                                                      {"0006", "80.0"},
                                                                      {"0007", "2"},
                                                                      {"0009", "15"},
                                                                      {"0010", "3"},
                                                                      {"0012", newPassword},
                                                                      {"0020", "0"},
                                                                      {"0021", "300"}}));
        // Writing setting 0012 also changed the password the tracker asks for.
        QCOMPARE(tracker->password(), newPassword);

        // ---- 5. PRO mode from the account dialog; the tracker opened again reads back what it holds
        // and shows the advanced group.
        QVERIFY(h.click(QStringLiteral("managementBackButton")));
        QVERIFY2(h.waitForScreen<Dashboard>(kLong), "step 5: the dashboard did not come back");
        // The account button opens the account dialog, which holds the PRO mode switch.
        QVERIFY(h.click(QStringLiteral("dashboardAccountButton")));
        QVERIFY2(h.waitUntil([&] { return shown<QWidget>(h, QStringLiteral("proModeSwitch")) != nullptr; }, kLong),
                 "step 5: the account dialog shows no PRO mode switch");
        // Turning the switch on first asks for a code in the shared dialog input.
        QVERIFY(h.click(QStringLiteral("proModeSwitch")));
        QVERIFY2(h.waitUntil([&] { return shown<QLineEdit>(h, QStringLiteral("appDialogInput")) != nullptr; }),
                 "step 5: PRO mode asked for no code");
        // The code comes from BuildSettings, the same constant the application is built with.
        QVERIFY(h.type(QStringLiteral("appDialogInput"), QString::fromLatin1(build::kProAccessCode)));
        // Return submits the code, with no button clicked.
        QVERIFY(h.key(QStringLiteral("appDialogInput"), Qt::Key_Return));
        // data.proMode is the flag that the settings screen's advanced group depends on in this
        // test.
        QVERIFY2(h.waitUntil([&] { return data.proMode; }), "step 5: PRO mode is not on");
        // The code's Enter may close the account dialog too; otherwise it is closed here.
        if (shown<QWidget>(h, QStringLiteral("credentialsCloseButton")))
            QVERIFY(h.click(QStringLiteral("credentialsCloseButton")));
        // No dialog may be left over before the dashboard card is clicked again.
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0; }, kLong));

        QVERIFY2(openTracker(h), "step 5: the tracker did not open again");
        // Every check from here on uses this record, the one selected after reopening.
        const TrackerDataPtr reopened = data.selectedTracker;
        // The tracker's port changed on the device itself meanwhile: the download brings it.
        tracker->setSetting(QStringLiteral("0003"), QStringLiteral("21001"));
        UploadScreen* transfer = openTab<UploadScreen>(h, SidebarTab::upload, kLong);
        QVERIFY(transfer);
        // Clearing the received lines first means the SETT:read seen below comes from this
        // download.
        tracker->clearReceived();
        QVERIFY(h.click(transfer->findChild<QWidget*>(QStringLiteral("downloadButton"))));
        // The download is over only when the tracker has received the read request and the screen
        // is idle, with no overlay.
        QVERIFY2(h.waitUntil(
                     [&] {
                         return tracker->receivedLines().contains(u"SETT:read") && !transfer->isBusy() &&
                                !h.overlayShown();
                     },
                     kLong),
                 "step 5: the download read no settings");
        QCOMPARE(h.toastText(), QString());
        // The record holds the port read from the tracker, not the 21000 it had before.
        QCOMPARE(setting(reopened, QStringLiteral("0003")), QStringLiteral("21001"));
        QVERIFY(openTab<SettingsScreen>(h, SidebarTab::settings, kLong));
        QVERIFY(expandFor(h, 1, QStringLiteral("0001")));
        // After the download, the editors show what step 4 uploaded, including UDP in the
        // drop-down, along with the new port.
        QCOMPARE(shown<QLineEdit>(h, QStringLiteral("settingInput_0001"))->text(), QStringLiteral("30"));
        QCOMPARE(shown<QLineEdit>(h, QStringLiteral("settingInput_0002"))->text(), QStringLiteral("track.example.org"));
        QCOMPARE(shown<QLineEdit>(h, QStringLiteral("settingInput_0003"))->text(), QStringLiteral("21001"));
        QCOMPARE(shown<QComboBox>(h, QStringLiteral("settingDropDown_0005"))->currentText(), QStringLiteral("UDP"));
        QVERIFY(expandFor(h, 3, QStringLiteral("0006")));
        QCOMPARE(shown<QLineEdit>(h, QStringLiteral("settingInput_0006"))->text(), QStringLiteral("80.0"));
        // With PRO mode on, group 9 exists and holds setting 0020.
        QVERIFY2(expandFor(h, 9, QStringLiteral("0020")), "step 5: the advanced group shows no debug output");
        // Only the header's existence is needed here, so find is used instead of shown.
        auto* advanced = h.find<QAbstractButton>(QStringLiteral("settingsGroupHeader_9"));
        QVERIFY(advanced);
        QCOMPARE(advanced->text(), QStringLiteral("Advanced"));
        auto* debug = shown<QComboBox>(h, QStringLiteral("settingDropDown_0020"));
        QVERIFY(debug);
        // 0020 reads Off, which matches the 0 the tracker held in step 4's table.
        QCOMPARE(debug->currentText(), QStringLiteral("Off"));
        // Down moves 0020 to the next entry, stored as 1.
        QVERIFY(h.key(debug, Qt::Key_Down));
        QVERIFY(h.waitUntil([&] { return setting(reopened, QStringLiteral("0020")) == u"1"; }));
        QVERIFY2(upload(h), qPrintable(QStringLiteral("step 5: the upload reported ") + h.toastText()));
        // The second upload carried the advanced setting to the tracker.
        QCOMPARE(tracker->setting(QStringLiteral("0020")), QStringLiteral("1"));

        // ---- 6. Firmware update over the COM port: microcontroller first, then the processor, each
        // restart unlocked with the tracker's new password; the status then shows the new version.
        QVERIFY(openTab<StatusScreen>(h, SidebarTab::status, kLong));
        // The received lines are cleared so that the update's lines can be compared exactly.
        tracker->clearReceived();
        QVERIFY(h.click(QStringLiteral("firmwareUpdateButton")));
        // The update asks for confirmation first, and its second button confirms.
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("appDialogSecondButton")); }, kLong),
                 "step 6: the update asked for no confirmation");
        QVERIFY(h.click(QStringLiteral("appDialogSecondButton")));
        // The wait is kUpdate (90 s) instead of kLong because it spans two restarts. The toast
        // Updated. marks the end, and the failure message lists everything the tracker received.
        QVERIFY2(h.waitUntil([&] { return h.toastText() == u"Updated."; }, kUpdate),
                 qPrintable(QStringLiteral("step 6: the update ended with ") + h.toastText() + QStringLiteral("; ") +
                            tracker->receivedLines().join(QStringLiteral(" | "))));
        QVERIFY(h.waitUntil([&] { return !h.overlayShown(); }, kLong));
        // Only the FOTA: and UART: lines are kept, dropping any reads in between.
        QStringList updateLines;
        for (const QString& line : tracker->receivedLines())
            if (line.startsWith(u"FOTA:") || line.startsWith(u"UART:")) updateLines << line;
        // The unlock carries the password uploaded in step 4, not the original port password.
        const QString unlock = QStringLiteral("UART:OPEN:") + newPassword;
        // Exactly four lines in this order: the microcontroller update, an unlock, the processor
        // update, then another unlock.
        QCOMPARE(updateLines,
                 (QStringList{QStringLiteral("FOTA:update:mcu"), unlock, QStringLiteral("FOTA:update:cpu"), unlock}));
        QVERIFY(!tracker->isLocked());
        // The firmware row changes from 2.0.0 / 1.0 to 2.0.1 / 1.1.
        QVERIFY(h.waitUntil([&] { return rowValue(h, QStringLiteral("firmware")) == u"2.0.1 / 1.1"; }, kLong));
        // The record's version string also carries the new processor version, after the hardware
        // name.
        QCOMPARE(reopened->version, QStringLiteral("TR20 / 2.0.1"));
        // The restarts of the update started the tracker's work time again.
        QVERIFY2(rowValue(h, QStringLiteral("uptime")).startsWith(u"0 d. 00:0"),
                 qPrintable(QStringLiteral("step 6: the uptime reads ") + rowValue(h, QStringLiteral("uptime"))));
        // After the update, the firmware update button is no longer offered.
        QVERIFY2(h.waitUntil([&] { return !shown<QWidget>(h, QStringLiteral("firmwareUpdateButton")); }),
                 "step 6: an update is still offered");

        // ---- 7. Sensors: every category card; the fuel-level constructor adds a sensor, the
        // tachograph card lists its catalogue.
        QVERIFY(openTab<SensorsScreen>(h, SidebarTab::sensors, kLong));
        // The sensor count is taken before adding, so the constructor's addition can be seen as
        // growth.
        const qsizetype held = reopened->sensors.size();
        // The menu counts as open only when its tachograph card is visible. This lambda is reused
        // below if the menu has to be reopened.
        const auto openMenu = [&] {
            return h.click(QStringLiteral("addSensors")) &&
                   h.waitUntil([&] { return shown<QWidget>(h, QStringLiteral("addSensorCardTacho")) != nullptr; },
                               kLong);
        };
        QVERIFY2(openMenu(), "step 7: the add-sensor menu offers no tachograph card");
        // All seven category cards must be visible at once in the menu.
        for (const char* card : {"Simple", "Can", "Can2", "Ble", "CanLog", "Constructor", "Tacho"})
            QVERIFY2(shown<QWidget>(h, QStringLiteral("addSensorCard") + QLatin1String(card)),
                     qPrintable(QStringLiteral("step 7: no card ") + QLatin1String(card)));

        // The Constructor card opens the fuel-level constructor, whose root is named
        // constructorDut.
        QVERIFY(h.click(QStringLiteral("addSensorCardConstructor")));
        QVERIFY2(h.waitUntil([&] { return shown<QWidget>(h, QStringLiteral("constructorDut")) != nullptr; }),
                 "step 7: the fuel-level constructor did not open");
        // The sensor address typed in the constructor is 1.
        QVERIFY(h.type(QStringLiteral("dutAddressField"), QStringLiteral("1")));
        QVERIFY(h.click(QStringLiteral("dutAddButton")));
        QVERIFY2(h.waitUntil([&] { return h.toastText() == u"Added successfully"; }),
                 qPrintable(QStringLiteral("step 7: the constructor's toast: ") + h.toastText()));
        // The record's list must grow past the count taken before adding. The toast alone is not
        // taken as proof.
        QVERIFY(h.waitUntil([&] { return reopened->sensors.size() > held; }));

        // After adding, the view may or may not be back at the menu. If the tachograph card is not
        // showing, the back button is used if it is visible, and the menu is opened again if the
        // card is still missing. These return values are not checked; the click on the card below
        // is.
        if (!shown<QWidget>(h, QStringLiteral("addSensorCardTacho"))) {
            if (shown<QWidget>(h, QStringLiteral("dutBackButton"))) h.click(QStringLiteral("dutBackButton"));
            h.waitUntil([&] {
                return shown<QWidget>(h, QStringLiteral("addSensors")) ||
                       shown<QWidget>(h, QStringLiteral("addSensorCardTacho"));
            });
            if (!shown<QWidget>(h, QStringLiteral("addSensorCardTacho")))
                QVERIFY2(openMenu(), "step 7: the add-sensor menu did not come back");
        }
        // The tachograph card opens a table of its catalogue.
        QVERIFY(h.click(QStringLiteral("addSensorCardTacho")));
        QVERIFY2(h.waitUntil([&] { return shown<QTableView>(h, QStringLiteral("tachoSensorsTable")) != nullptr; }),
                 "step 7: the tachograph table did not open");
        // The catalogue is read from assets/json under the source tree root given to prepareWalk.
        QFile catalogue(QStringLiteral(MORVEL_TEST_DATA "/../../assets/json/TachoUnit.json"));
        QVERIFY(catalogue.open(QIODevice::ReadOnly));
        // The entries are counted as occurrences of the "globalID" key in the file's raw text. The
        // table must show that many rows.
        const int entries = int(catalogue.readAll().count("\"globalID\""));
        QTableView* tacho = shown<QTableView>(h, QStringLiteral("tachoSensorsTable"));
        // entries must be above zero, so that an empty or unreadable catalogue cannot match an
        // empty table.
        QVERIFY(entries > 0);
        QCOMPARE(tacho->model()->rowCount(), entries);
        QVERIFY(shown<QWidget>(h, QStringLiteral("tachoSensorsDone")));
    }
};

// QTEST_MAIN builds the application and runs the slots. The moc include supplies the meta-object
// code for the Q_OBJECT class defined in this .cpp file.
QTEST_MAIN(TestDemoTracker)
#include "tst_demotracker.moc"
