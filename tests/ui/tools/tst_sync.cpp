// The upload and download screen over a fake tracker and the fake device server, on both roads:
// the check before an upload (the dialog, its log line, nothing written), an upload with the
// restart it needs, each failure with its toast and the edits kept, downloads that replace the
// edits or report, a flow that fails by an error, and the tab left while an operation runs.

#include "state/Data.h"
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "link/SerialWorker.h"
#include "ui/kit/Dialogs.h"
#include "ui/tools/UploadRules.h"
#include "ui/tools/UploadScreen.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::EmptyScreen;
using morvel::testbed::FakeTracker;
using morvel::testbed::LogCapture;
using morvel::testbed::ScreenHarness;

namespace {

const QString kComImei = QStringLiteral("860000000000001");  // the fake tracker's status line
// kServerImei is the IMEI that the canned device list in downloadReplacesEdits and
// leftWhileRunning names, so that list matches the server-road device.
const QString kServerImei = QStringLiteral("352000000000072");
// Rig stores the settings scheme under this version in lower case, so a device opened with
// kVersion finds it, and clearing settingsSchemes leaves it with none.
const QString kVersion = QStringLiteral("TR10 / 1.2.3");

// JSON written with ' for ".
QByteArray q(const char* text) { return QByteArray(text).replace('\'', '"'); }

// Makes an enabled setting checked by a regular expression: Rig gives "0001" a digits-only
// pattern, so "12a" fails it, and gives "0004" a pattern that any single character satisfies.
std::shared_ptr<SettingModel> settingModel(const QString& id, const QString& pattern) {
    auto m = std::make_shared<SettingModel>();
    m->id = id;
    m->use = true;
    m->valRegex = pattern;
    return m;
}

// Copies a fixed field list into a blank sensor, changing only the global id and the name, so the
// count and duplicate-name faults differ only in those two.
TrackerSensorsPtr sensor(const QString& globalId, const QString& name) {
    auto s = blankSensor();
    const QString zero = QStringLiteral("0");
    *s = TrackerSensors{globalId, "0", zero, "1", zero, zero, "3", name, zero, "100", zero, zero, "8", zero, zero, {}};
    return s;
}

// A subclass whose operations fail by an error, as an error of the device link reaches the screen.
class FailingUploadScreen : public UploadScreen {
public:
    using UploadScreen::UploadScreen;

protected:
    // The throw comes after a 20 ms suspension, so the press returns first and the failure reaches
    // the screen through the awaited task, as a failure of the device link would.
    QCoro::Task<Data::UploadResult> runUpload(TrackerDataPtr) override {
        co_await QCoro::sleepFor(20ms);
        throw std::runtime_error("the port went away");
    }
    // Fails the download in the same way as the upload above, with the same message, which
    // errorsInFlows expects in the log under the download tag.
    QCoro::Task<int> runDownload(TrackerDataPtr) override {
        co_await QCoro::sleepFor(20ms);
        throw std::runtime_error("the port went away");
    }
};

// Builds the world of one test. language is declared before h, so it is initialised first and the
// harness options read the language passed to the constructor.
struct Rig {
    QString language;
    ScreenHarness h{{.deviceServer = true, .language = language}};
    FakeTracker* tracker = nullptr;
    TrackerDataPtr device;
    QPointer<UploadScreen> screen;

    // A device of the road ("COM" or "SERVER") as opened, with the scheme of its version held.
    explicit Rig(const QString& road, bool failing = false, QString language = QStringLiteral("en"))
        : language(std::move(language)) {
        // Short write pauses and reboot waits keep a full upload with a restart well inside the 20
        // s that pressAndWatch waits; the token gives the device server requests an account.
        Data& data = h.data();
        data.userInfo.token = QStringLiteral("acct-token");
        data.driver->setWritePauseMs(20);
        data.driver->setRebootTiming({.restartWaitMs = 2000, .bootWaitMs = 200, .retryPauseMs = 100, .tries = 3});
        // The scheme holds both settings the device carries, so the validity check in an upload
        // has a pattern for each.
        auto scheme = std::make_shared<FinalSettings>();
        scheme->settings = {settingModel(QStringLiteral("0001"), QStringLiteral("^\\d+$")),
                            settingModel(QStringLiteral("0004"), QStringLiteral("."))};
        data.settingsSchemes.insert(kVersion.toLower(), scheme);
        // On the COM road the tracker on COM3 starts with 0001=60 and 0004=1. If addTracker fails,
        // device stays null, and each test stops at QVERIFY(r.device).
        if (road == QLatin1String("COM")) {
            tracker = h.addTracker(QStringLiteral("COM3"));
            if (!tracker) return;
            tracker->setSettings({{"0001", "60"}, {"0004", "1"}});
            tracker->restartsLockedOnKill();
            device = TrackerData::create({.imei = kComImei, .version = kVersion, .source = QStringLiteral("COM")});
            data.devices().trackers << device;
            // Reads the device synchronously through the driver, then clears what the tracker has
            // received, so written() sees only the lines sent after a press.
            QCoro::waitFor(data._fetchComData(device));
            tracker->clearReceived();
        } else {
            // On the server road the settings are written straight into the device, and
            // originalSettings is copied from them so the device starts with no edits. The two
            // sensors match the global ids 7 and 8 in the canned sensor answer.
            device = TrackerData::create({.imei = kServerImei,
                                          .version = kVersion,
                                          .source = QStringLiteral("SERVER"),
                                          .status = QStringLiteral("online")});
            device->settings.insert_or_assign(QStringLiteral("0001"), QStringLiteral("60"));
            device->settings.insert_or_assign(QStringLiteral("0004"), QStringLiteral("1"));
            device->originalSettings = device->settings;
            device->sensors = {sensor("7", "FUEL"), sensor("8", "AUX")};
            data.devices().trackers << device;
            routeServerUpload();
        }
        // The tracker is selected before the screen is made, and an EmptyScreen lies beneath it so
        // that navigator().pop() in leftWhileRunning has a screen to return to. screen is a
        // QPointer and turns null when the upload screen is deleted.
        data.selectedTracker = device;
        h.push(new EmptyScreen);
        screen = h.push(failing ? new FailingUploadScreen(data) : new UploadScreen(data));
    }

    // The server takes the sensors and answers the settings as they were sent.
    void routeServerUpload() {
        // The settings answer returns 30 and 2, the values that uploadWithRestart edits, so the
        // answer agrees with the edits it sent.
        auto* server = h.deviceServer();
        server->setRoute("POST", "/api/sensors",
                         CannedReply::json(q("{'status':'OK','body':[{'globalId':'7','sensorId':'0','ipsName':'FUEL'},"
                                             "{'globalId':'8','sensorId':'1','ipsName':'AUX'}]}")));
        server->setRoute("GET", "/api/values", CannedReply::json(q("{'status':'OK','body':[{'value':'41'}]}")));
        server->setRoute("POST", "/api/settings",
                         CannedReply::json(q("{'status':'OK','body':[{'id':'0001','value':'30'},"
                                             "{'id':'0004','value':'2'}]}")));
    }

    // insert_or_assign changes an existing id or adds a new one, such as "0009", which the scheme
    // does not check.
    void edit(const char* id, const QString& value) {
        device->settings.insert_or_assign(QString::fromLatin1(id), value);
    }
    QString setting(const char* id) const {
        const auto it = device->settings.find(QString::fromLatin1(id));
        return it == device->settings.end() ? QStringLiteral("<none>") : it->second;
    }
    // What reached the device: the tracker's write lines, or the server's POSTs.
    QStringList written() const {
        // On COM this keeps SETT: and SENS: lines other than the three read commands, leaving only
        // writes. On the server road it takes the path of each POST. The const_cast lets this
        // const method call deviceServer() through h.
        QStringList out;
        if (tracker) {
            for (const QString& l : tracker->receivedLines())
                if (l.startsWith("SETT:") || l.startsWith("SENS:")) {
                    if (l != "SETT:read" && l != "SENS:read" && l != "SENS:data") out << l;
                }
        } else {
            for (const auto& r : const_cast<Rig*>(this)->h.deviceServer()->requests())
                if (r.method == "POST") out << r.path;
        }
        return out;
    }
    // Collects every visible, non-empty label of the top dialog; rich text is turned into plain
    // text through a QTextDocument so that it compares against strings written with '\n'.
    QStringList dialogTexts() {
        QStringList out;
        if (QWidget* d = h.topDialog())
            for (auto* l : d->findChildren<QLabel*>())
                if (l->isVisibleTo(d) && !l->text().isEmpty()) {
                    // The kit writes the message as escaped rich text with its line breaks.
                    QTextDocument doc;
                    doc.setHtml(l->text());
                    // The replace turns any QChar::LineSeparator left in either branch into '\n',
                    // so multi-line messages match the plain expectations.
                    out << (Qt::mightBeRichText(l->text()) ? doc.toPlainText() : l->text())
                               .replace(QChar::LineSeparator, u'\n');
                }
        return out;
    }
    // Presses a button and waits until its operation has ended, watching whether the overlay
    // showed meanwhile and with which texts.
    QStringList pressAndWatch(const QString& button) {
        // A failed click returns an empty list at once. Otherwise each poll records an overlay
        // text not seen before and stops when the screen is no longer busy, so a test learns every
        // message the overlay showed during the operation.
        QStringList overlayTexts;
        if (!h.click(button)) return overlayTexts;
        h.waitUntil(
            [&] {
                if (h.overlayShown() && !overlayTexts.contains(h.overlayText())) overlayTexts << h.overlayText();
                return screen && !screen->isBusy();
            },
            20s);
        return overlayTexts;
    }
};

}  // namespace

class TestSync : public QObject {
    Q_OBJECT
private slots:
    // The log capture is installed once for the whole run; init clears it before each row.
    void initTestCase() {
        LogCapture::install();
        // Short protocol waits: a tracker that never ends its answer fails within a second.
        EngineTiming timing;
        // The WAIT command gets 2500 ms and every other command 800 ms, so a silent tracker fails
        // within a test's patience.
        timing.timeoutMs = [](Command c) { return c == Command::WAIT ? 2500 : 800; };
        SerialWorker::instance().setTiming(timing);
    }
    // Clearing before every row means LogCapture::contains only sees lines written by the current
    // row.
    void init() { LogCapture::clear(); }

    // For an upload, code 0 tells nothing, 1 tells that the device is not connected, and 2, an
    // unknown 7 and -1 all tell that the upload failed. For a download every nonzero code is an
    // unknown error.
    void notices_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("upload");
        QTest::addColumn<int>("download");
        using N = TransferNotice;
        QTest::newRow("done") << 0 << int(N::none) << int(N::none);
        QTest::newRow("no settings back") << 1 << int(N::deviceNotConnected) << int(N::unknownError);
        QTest::newRow("transfer failed or refused") << 2 << int(N::uploadFailed) << int(N::unknownError);
        QTest::newRow("a code nobody knows") << 7 << int(N::uploadFailed) << int(N::unknownError);
        QTest::newRow("negative") << -1 << int(N::uploadFailed) << int(N::unknownError);
    }
    void notices() {
        QFETCH(int, code);
        QFETCH(int, upload);
        QFETCH(int, download);
        QCOMPARE(int(uploadNotice(code)), upload);
        QCOMPARE(int(downloadNotice(code)), download);
        // A device left without its sensors is told above any other failure, never on success.
        QCOMPARE(int(uploadNotice(code, true)),
                 code == 0 ? int(TransferNotice::none) : int(TransferNotice::sensorsLost));
    }

    void noticeOfAnUpload_data() {
        // What the device was left holding is told before the result code, and in a dialog.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<bool>("unconfirmed");
        QTest::addColumn<bool>("wrongDevice");
        QTest::addColumn<int>("notice");
        QTest::addColumn<bool>("dialog");
        using N = TransferNotice;
        // The flags outrank the code: code 1 with lost sensors tells sensorsLost, and code 2 with
        // another device on the port tells wrongDevice. Only the three flag-driven notices need a
        // dialog.
        QTest::newRow("done") << 0 << false << false << false << int(N::none) << false;
        QTest::newRow("not connected") << 1 << false << false << false << int(N::deviceNotConnected) << false;
        QTest::newRow("failed") << 2 << false << false << false << int(N::uploadFailed) << false;
        QTest::newRow("left without sensors") << 1 << true << false << false << int(N::sensorsLost) << true;
        QTest::newRow("sensors sent, not confirmed")
            << 1 << false << true << false << int(N::sensorsUnconfirmed) << true;
        QTest::newRow("another tracker at the port") << 2 << false << false << true << int(N::wrongDevice) << true;
    }

    // Settings the server took without confirming them in time are told in a dialog; a lost
    // sensor table is told first.
    void noticeOfUnconfirmedSettings() {
        UploadResult result;
        result.code = transfer::failed;
        result.settingsFailed = true;
        result.settingsUnconfirmed = true;
        // A failed code with unconfirmed settings tells settingsUnconfirmed, and that notice is
        // shown as a dialog.
        QCOMPARE(uploadNotice(result), TransferNotice::settingsUnconfirmed);
        QVERIFY(noticeNeedsDialog(uploadNotice(result)));
        result.sensorsLost = true;
        QCOMPARE(uploadNotice(result), TransferNotice::sensorsLost);
        result = UploadResult{};
        result.settingsUnconfirmed = true;  // an upload that ended well tells nothing
        QCOMPARE(uploadNotice(result), TransferNotice::none);
    }
    // The dialog of an upload tells what the device holds of both parts, the sensors first.
    void wholeOutcome_data() {
        // made starts every row from a failed result and applies the row's change. The expected
        // keys list the sensors part before the settings part, and settings that did not fail
        // yield settingsWritten.
        QTest::addColumn<UploadResult>("result");
        QTest::addColumn<QStringList>("keys");
        const auto made = [](auto change) {
            UploadResult r;
            r.code = transfer::failed;
            change(r);
            return r;
        };
        QTest::newRow("server: neither part answered") << made([](UploadResult& r) {
            r.sensorsFailed = r.sensorsUnanswered = r.settingsFailed = r.settingsUnconfirmed = true;
        }) << QStringList{"sensorsUnansweredByServer", "settingsUnconfirmedAfterUpload"};
        QTest::newRow("server: sensors refused, settings unanswered")
            << made([](UploadResult& r) { r.sensorsFailed = r.settingsFailed = r.settingsUnconfirmed = true; })
            << QStringList{"sensorsNotTaken", "settingsUnconfirmedAfterUpload"};
        QTest::newRow("server: sensors unanswered, settings written")
            << made([](UploadResult& r) { r.sensorsFailed = r.sensorsUnanswered = true; })
            << QStringList{"sensorsUnansweredByServer", "settingsWritten"};
        // With the no-read-back code and failed settings, the settings key becomes the
        // not-connected text. A lost sensor table asks for another upload.
        QTest::newRow("COM: left without sensors, settings not read back") << made([](UploadResult& r) {
            r.code = transfer::noReadBack;
            r.sensorsFailed = r.sensorsLost = r.settingsFailed = true;
        }) << QStringList{"sensorsLostUploadAgain", "deviceNotConnectedForTransfer"};
        QTest::newRow("COM: sensors unconfirmed, settings refused")
            << made([](UploadResult& r) { r.sensorsFailed = r.sensorsUnconfirmed = r.settingsFailed = true; })
            << QStringList{"sensorsUnconfirmedAfterUpload", "settingsNotTaken"};
        // A device that is not the one selected refuses the upload, and only the wrong-device key
        // is told.
        QTest::newRow("another tracker at the port")
            << made([](UploadResult& r) { r.refused = r.wrongDevice = true; }) << QStringList{"wrongDeviceOnPort"};
    }
    // Besides the keys and their order, every key must resolve to a non-empty text in both
    // catalogues through textByName, so a key missing from either catalogue fails by name.
    void wholeOutcome() {
        QFETCH(UploadResult, result);
        QFETCH(QStringList, keys);
        QVERIFY(noticeNeedsDialog(uploadNotice(result)));
        QCOMPARE(uploadOutcomeKeys(result), keys);
        // Every key names a text of both catalogues.
        for (const QString& key : keys)
            for (const char* language : {"en", "uk"})
                QVERIFY2(!AppLocalizations::forLanguage(QString::fromLatin1(language)).textByName(key).isEmpty(),
                         qPrintable(key));
    }

    // A server that answers neither the sensors nor the settings: the dialog says what the device
    // may hold of both, not only of the settings.
    void unansweredServerUploadTellsBothParts() {
        // Both routes answer nothing. The dialog must name both parts, and the sensors text must
        // come before the settings text in the joined labels.
        Rig r("SERVER");
        QVERIFY(r.device);
        r.edit("0001", QStringLiteral("30"));
        r.h.deviceServer()->setRoute("POST", "/api/sensors", CannedReply::silent());
        r.h.deviceServer()->setRoute("POST", "/api/settings", CannedReply::silent());
        r.pressAndWatch(QStringLiteral("uploadButton"));
        QTRY_COMPARE(r.h.dialogCount(), 1);
        const QString text = r.dialogTexts().join(u' ');
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY2(text.contains(t.sensorsUnansweredByServer()), qPrintable(text));
        QVERIFY2(text.contains(t.settingsUnconfirmedAfterUpload()), qPrintable(text));
        QVERIFY(text.indexOf(t.sensorsUnansweredByServer()) < text.indexOf(t.settingsUnconfirmedAfterUpload()));
    }

    // Builds a result from the row's code and three flags and checks both the chosen notice and
    // whether it is shown as a dialog.
    void noticeOfAnUpload() {
        QFETCH(int, code);
        QFETCH(bool, lost);
        QFETCH(bool, unconfirmed);
        QFETCH(bool, wrongDevice);
        QFETCH(int, notice);
        QFETCH(bool, dialog);
        UploadResult result;
        result.code = code;
        result.sensorsLost = lost;
        result.sensorsUnconfirmed = unconfirmed;
        result.wrongDevice = wrongDevice;
        QCOMPARE(int(uploadNotice(result)), notice);
        QCOMPARE(noticeNeedsDialog(uploadNotice(result)), dialog);
    }

    // The tracker hangs up after deleting its sensors and before they are written back: the user
    // is told, in a dialog and in the language in use, that the device holds no sensors and that
    // uploading again writes them back; the edits stay for that upload.
    void sensorsLostAreTold_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en"
                            << "The device was left without its sensors. Upload again to write them back.";
        QTest::newRow("uk") << "uk"
                            << QString::fromUtf8("Пристрій залишився без датчиків. Завантажте на пристрій ще раз, "
                                                 "щоб записати їх знову.");
    }
    // The tracker hangs up after answering the deletion of sensor 0. The held list is a copy of
    // the device's sensor pointers, so the last check proves that the sensors shown were neither
    // replaced nor emptied; the dialog replaces any toast.
    void sensorsLostAreTold() {
        QFETCH(QString, language);
        QFETCH(QString, text);
        Rig r("COM", false, language);
        QVERIFY(r.device);
        r.tracker->hangUpOn(QStringLiteral("SENS:delete:0"), FakeTracker::HangUp::AfterReply);
        const QList<TrackerSensorsPtr> held = r.device->sensors;
        QVERIFY(!held.isEmpty());
        r.pressAndWatch(QStringLiteral("uploadButton"));
        QTRY_VERIFY(r.h.dialogCount() == 1);
        QVERIFY2(r.dialogTexts().join(u' ').contains(text), qPrintable(r.dialogTexts().join(" | ")));
        QVERIFY(r.h.toastText().isEmpty());
        QCOMPARE(r.device->sensors, held);
    }

    // The two flags in the line are settings validity, then sensors validity, as the rows of
    // invalidDataStopsEverything show. An upload is allowed only when both are true.
    void checkLine() {
        QCOMPARE(uploadCheckLine({true, false}), QStringLiteral("[UPLOAD TO SERVER] CHECKING: [true, false]"));
        QCOMPARE(uploadCheckLine({false, true}), QStringLiteral("[UPLOAD TO SERVER] CHECKING: [false, true]"));
        QVERIFY(uploadAllowed({true, true}));
        QVERIFY(!uploadAllowed({true, false}) && !uploadAllowed({false, true}));
    }

    // The Download button is outlined in each language (their labels differ only after the first
    // word in Ukrainian), the Upload button filled; checked on the pixels drawn.
    void buttonLooks_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("uk") << "uk";
    }
    // The scan counts a pixel as part of the label when its summed RGB distance to the ink is at
    // most 60. The ink is the accent colour on the outlined button and white on the filled one,
    // and pixels are skipped when the fill at (10, 4) is itself that close to the ink.
    void buttonLooks() {
        QFETCH(QString, language);
        ScreenHarness h({.language = language});
        h.data().selectedTracker = TrackerData::create({.imei = kServerImei, .source = QStringLiteral("SERVER")});
        auto* screen = h.push(new UploadScreen(h.data()));
        auto* up = h.find<UploadBtn>(QStringLiteral("uploadButton"), screen);
        auto* down = h.find<UploadBtn>(QStringLiteral("downloadButton"), screen);
        QVERIFY(up && down);
        // 180 by 48; a label that needs more room on one line widens its button, never wraps.
        for (UploadBtn* b : {up, down}) {
            QCOMPARE(b->height(), 48);
            QVERIFY(b->width() >= 180);
            if (language == QLatin1String("en")) QCOMPARE(b->width(), 180);
            const QImage shot = b->grab().toImage();
            const QColor ink = b->isOutlined() ? QColor::fromRgba(0xFF4BAEDC) : QColor(Qt::white);
            int top = shot.height(), bottom = -1, left = shot.width(), right = -1;
            for (int y = 4; y < shot.height() - 4; ++y)
                for (int x = 4; x < shot.width() - 4; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                            std::abs(c.blue() - ink.blue()) >
                        60)
                        continue;
                    // Only the label's strokes differ from the fill around them.
                    const QColor fill = shot.pixelColor(10, 4);
                    if (std::abs(fill.red() - ink.red()) + std::abs(fill.green() - ink.green()) < 60) continue;
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
            // The label must be found at all and be under 26 pixels tall, which means one line. It
            // must also stay at least 6 pixels from the left edge and lie clear of the right edge.
            QVERIFY2(bottom >= 0, qPrintable(b->label()));
            QVERIFY2(bottom - top < 26,
                     qPrintable(QStringLiteral("%1 drawn %2 high").arg(b->label()).arg(bottom - top + 1)));
            QVERIFY(left >= 6 && right <= shot.width() - 7);
        }
        // The Download label must equal the catalogue text, so a shortened or wrapped label would
        // fail here as well.
        QCOMPARE(down->label(), AppLocalizations::forLanguage(language).downloadButton());
        QVERIFY(!up->isOutlined() && down->isOutlined());
        const QColor accent = QColor::fromRgba(0xFF4BAEDC);
        // The colour checks use a tolerance of under 12 per channel, which allows for antialiasing
        // and slight colour shifts in the grabbed image.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
                   std::abs(a.blue() - b.blue()) < 12;
        };
        const QImage upImage = up->grab().toImage();
        const QImage downImage = down->grab().toImage();
        // Inside the border, away from the label: the fill.
        QVERIFY(near(upImage.pixelColor(10, 24), accent));
        QVERIFY(near(downImage.pixelColor(10, 24), Qt::white));
        // The outlined button's border is accent-coloured on its left edge.
        QVERIFY(near(downImage.pixelColor(0, 24), accent));
        // Upload on the left end of the row, Download on its right end, 610 apart at the outside.
        const QPoint upLeft = up->mapTo(screen, QPoint(0, 0));
        const QPoint downRight = down->mapTo(screen, QPoint(down->width(), 0));
        // The distance from Upload's left edge to Download's right edge equals the screen's column
        // width, and both buttons share one top edge.
        QCOMPARE(downRight.x() - upLeft.x(), UploadScreen::kColumnWidth);
        QCOMPARE(upLeft.y(), down->mapTo(screen, QPoint(0, 0)).y());
    }

    // Each way the check fails: the dialog with its texts, the log line, no overlay, nothing sent.
    void invalidDataStopsEverything_data() {
        // Every fault runs on both roads. The checked text holds the settings flag and then the
        // sensors flag: a pattern fault or empty settings clear the first, too many or duplicate
        // sensors clear the second, and a missing scheme clears both.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("checked");
        for (const char* road : {"COM", "SERVER"}) {
            QTest::addRow("%s: a setting fails its pattern", road) << road << "pattern"
                                                                   << "[false, true]";
            QTest::addRow("%s: no scheme held", road) << road << "noScheme"
                                                      << "[false, false]";
            QTest::addRow("%s: no settings", road) << road << "noSettings"
                                                   << "[false, true]";
            QTest::addRow("%s: 101 sensors", road) << road << "manySensors"
                                                   << "[true, false]";
            QTest::addRow("%s: two sensors of one IPS name", road) << road << "sameName"
                                                                   << "[true, false]";
        }
    }
    // The settings are snapshotted after the fault is applied. A plain click is used because the
    // screen stays busy until the dialog is closed, which pressAndWatch would wait out.
    void invalidDataStopsEverything() {
        QFETCH(QString, road);
        QFETCH(QString, fault);
        QFETCH(QString, checked);
        Rig r(road);
        QVERIFY(r.device);
        if (fault == "pattern") r.edit("0001", QStringLiteral("12a"));
        if (fault == "noScheme") r.h.data().settingsSchemes.clear();
        if (fault == "noSettings") r.device->settings = {};
        if (fault == "manySensors")
            for (int i = 0; i < 101; ++i) r.device->sensors << sensor(QString::number(i), QStringLiteral("S%1").arg(i));
        if (fault == "sameName") r.device->sensors = {sensor("7", "FUEL"), sensor("8", "FUEL")};
        const SettingsMap edited = r.device->settings;

        QVERIFY(r.h.click(QStringLiteral("uploadButton")));
        QTRY_COMPARE(r.h.dialogCount(), 1);
        const QStringList texts = r.dialogTexts();
        QVERIFY2(texts.contains("Error") && texts.contains("Settings or sensors are invalid.\nRecheck please"),
                 qPrintable(texts.join('|')));
        QVERIFY(!r.h.overlayShown());
        QVERIFY2(LogCapture::contains("[UPLOAD TO SERVER] CHECKING: " + checked), qPrintable(LogCapture::joined()));
        QVERIFY(r.screen->isBusy());  // until the dialog is closed
        // Closing the dialog releases the screen. The short wait gives any delayed write or toast
        // time to appear before the checks that nothing was sent and nothing changed.
        QVERIFY(AppDialogs::closeTop(r.screen, true));
        QTRY_VERIFY(!r.screen->isBusy());
        QTest::qWait(100);
        QCOMPARE(r.written(), QStringList{});
        QVERIFY(!r.h.overlayShown());
        QCOMPARE(r.h.toastText(), QString());
        QCOMPARE(r.device->settings, edited);
    }

    // A setting that needs a restart changed: the upload writes everything, the overlay follows the
    // restart, and no message follows success.
    void uploadWithRestart_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("COM") << "COM";
        QTest::newRow("SERVER") << "SERVER";
    }
    // Both settings are edited. Afterwards the original settings equal the current ones, so the
    // upload took the edits as the new baseline.
    void uploadWithRestart() {
        QFETCH(QString, road);
        Rig r(road);
        QVERIFY(r.device);
        r.edit("0001", QStringLiteral("30"));
        r.edit("0004", QStringLiteral("2"));

        const QStringList overlay = r.pressAndWatch(QStringLiteral("uploadButton"));

        QVERIFY(!r.screen->isBusy());
        QVERIFY2(overlay.contains("Please, wait a moment"), qPrintable(overlay.join('|')));
        QVERIFY(!r.h.overlayShown());
        QCOMPARE(r.h.toastText(), QString());
        QCOMPARE(r.h.dialogCount(), 0);
        QVERIFY(LogCapture::contains("[UPLOAD TO SERVER] CHECKING: [true, true]"));
        QCOMPARE(r.setting("0001"), QStringLiteral("30"));
        QCOMPARE(r.setting("0004"), QStringLiteral("2"));
        QCOMPARE(r.device->originalSettings, r.device->settings);
        // On COM the overlay also shows the reboot wait and the tracker received the kill line. On
        // the server road a single settings POST carried reboot=true, and the status reads in
        // capitals, as the test expects.
        if (road == "COM") {
            QVERIFY(overlay.contains("Waiting for the reboot"));
            QCOMPARE(r.tracker->setting("0001"), QStringLiteral("30"));
            QVERIFY(r.tracker->receivedLines().contains("INFO:kill"));
            QCOMPARE(r.device->status, QStringLiteral("online"));
        } else {
            const auto sent = r.h.deviceServer()->requestsTo(QStringLiteral("/api/settings"));
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.first().queryValue(QStringLiteral("reboot")), QStringLiteral("true"));
            QCOMPARE(r.device->status, QStringLiteral("ONLINE"));
        }
    }

    // Every upload that did not end as sent shows its toast, and the edits stay for a retry.
    void uploadFailures_data() {
        // nothingSent marks faults stopped before anything is written: a line break in a value, or
        // a sensor table never read.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("nothingSent");
        QTest::newRow("COM: settings not read back") << "COM"
                                                     << "settingsRead"
                                                     << "The device is not connected." << false;
        QTest::newRow("COM: settings save not confirmed") << "COM"
                                                          << "settingsSave"
                                                          << "Error saving data" << false;
        QTest::newRow("COM: a line break in a value") << "COM"
                                                      << "lineBreak"
                                                      << "Error saving data" << true;
        QTest::newRow("COM: sensor table never read") << "COM"
                                                      << "unread"
                                                      << "Error saving data" << true;
        QTest::newRow("SERVER: settings refused") << "SERVER"
                                                  << "settingsRefused"
                                                  << "Error saving data" << false;
        QTest::newRow("SERVER: sensors refused") << "SERVER"
                                                 << "sensorsRefused"
                                                 << "Error saving data" << false;
        QTest::newRow("SERVER: a line break in a value") << "SERVER"
                                                         << "lineBreak"
                                                         << "Error saving data" << true;
    }
    void uploadFailures() {
        QFETCH(QString, road);
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        QFETCH(bool, nothingSent);
        Rig r(road);
        QVERIFY(r.device);
        r.edit("0001", QStringLiteral("30"));
        auto* server = r.h.deviceServer();
        // An empty reply list makes the tracker answer that one command with no lines, so the
        // read-back or the save goes unconfirmed.
        if (fault == "settingsRead")
            r.tracker->onLine([](const QString& l) { return l == "SETT:read"; },
                              [](const QString&) { return QStringList{}; });
        if (fault == "settingsSave")
            r.tracker->onLine([](const QString& l) { return l == "SETT:save"; },
                              [](const QString&) { return QStringList{}; });
        // A setting the scheme does not check, whose value would carry a second command.
        if (fault == "lineBreak") r.edit("0009", QStringLiteral("x\r\nSETT:0008:stolen"));
        // The sensors are emptied and the table is marked as unread, so the upload refuses to
        // write a table it never read.
        if (fault == "unread") {
            r.device->sensors.clear();
            r.h.data()._markSensorTable(r.device, false);
        }
        if (fault == "settingsRefused")
            server->setRoute("POST", "/api/settings", CannedReply::json(q("{'status':'ERROR','body':[]}")));
        if (fault == "sensorsRefused") server->setRoute("POST", "/api/sensors", CannedReply::errorBody());
        const SettingsMap edited = r.device->settings;

        r.pressAndWatch(QStringLiteral("uploadButton"));

        QTRY_COMPARE(r.h.toastText(), toast);
        QVERIFY(!r.h.overlayShown());
        if (nothingSent) QCOMPARE(r.written(), QStringList{});
        // The whole settings map is compared in every case but refused sensors; there only setting
        // 0001 is checked below.
        if (fault != "sensorsRefused") QCOMPARE(r.device->settings, edited);
        // The edits that were not confirmed stay, so the next upload sends them again.
        QVERIFY(r.setting("0001") == QStringLiteral("30"));
    }

    void downloadReplacesEdits_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("COM") << "COM";
        QTest::newRow("SERVER") << "SERVER";
    }
    // On the server road the canned routes list the device as offline and return 0001=60 and one
    // sensor; on COM the tracker still holds 60. The edit to 5 and the emptied sensors must both
    // be replaced.
    void downloadReplacesEdits() {
        QFETCH(QString, road);
        Rig r(road);
        QVERIFY(r.device);
        if (road == "SERVER") {
            auto* server = r.h.deviceServer();
            server->setRoute("GET", "/api/imeis",
                             CannedReply::json(q("[{'imei':'352000000000072','status':'offline'}]")));
            server->setRoute("GET", "/api/settings",
                             CannedReply::json(q("{'status':'OK','body':[{'id':'0001','value':'60'},"
                                                 "{'id':'0004','value':'1'}]}")));
            server->setRoute("GET", "/api/sensors",
                             CannedReply::json(q("{'status':'OK','body':[{'globalId':'3','sensorId':'0',"
                                                 "'ipsName':'TEMP'}]}")));
        }
        r.edit("0001", QStringLiteral("5"));
        r.device->sensors.clear();

        const QStringList overlay = r.pressAndWatch(QStringLiteral("downloadButton"));

        QVERIFY(overlay.contains("Please, wait a moment"));
        QVERIFY(!r.h.overlayShown());
        QCOMPARE(r.h.toastText(), QString());
        QCOMPARE(r.setting("0001"), QStringLiteral("60"));
        QVERIFY(!r.device->sensors.isEmpty());
        if (road == "SERVER") QCOMPARE(r.device->status, QStringLiteral("offline"));
    }

    void downloadFailures_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::newRow("COM: no settings lines") << "COM"
                                                << "silentSettings"
                                                << "Unknown error";
        QTest::newRow("SERVER: no answer") << "SERVER"
                                           << "silent"
                                           << "";
        QTest::newRow("SERVER: device not listed") << "SERVER"
                                                   << "unlisted"
                                                   << "";
    }
    // A silent settings read on COM gives the Unknown error toast. On the server road, a list that
    // never answers or does not name the device gives no toast.
    void downloadFailures() {
        QFETCH(QString, road);
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        Rig r(road);
        QVERIFY(r.device);
        if (fault == "silentSettings")
            r.tracker->onLine([](const QString& l) { return l == "SETT:read"; },
                              [](const QString&) { return QStringList{}; });
        if (fault == "silent") r.h.deviceServer()->setRoute("GET", "/api/imeis", CannedReply::silent());
        if (fault == "unlisted") r.h.deviceServer()->setRoute("GET", "/api/imeis", CannedReply::json("[]"));
        r.edit("0001", QStringLiteral("5"));

        const QStringList overlay = r.pressAndWatch(QStringLiteral("downloadButton"));

        QVERIFY(overlay.contains("Please, wait a moment"));
        QVERIFY(!r.h.overlayShown());
        // With no toast expected, a short wait lets a late toast appear before the check that none
        // did; in both branches setting 0001 keeps the edit.
        if (toast.isEmpty()) {
            QTest::qWait(100);
            QCOMPARE(r.h.toastText(), QString());
            QCOMPARE(r.setting("0001"), QStringLiteral("5"));  // nothing changed
        } else {
            QTRY_COMPARE(r.h.toastText(), toast);
            QCOMPARE(r.setting("0001"), QStringLiteral("5"));  // the settings stay when none came
        }
    }

    // An operation that fails by an error: logged, the overlay hidden, the generic error shown,
    // and the screen ready for the next press.
    void errorsInFlows_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("logged");
        QTest::newRow("upload") << "uploadButton"
                                << "[UPLOAD TO SERVER] ERROR: the port went away";
        QTest::newRow("download") << "downloadButton"
                                  << "[DOWNLOAD] ERROR: the port went away";
    }
    // The failing rig throws from both operations. The generic toast appears, the overlay hides,
    // the message is logged under the operation's tag, and the screen is no longer busy.
    void errorsInFlows() {
        QFETCH(QString, button);
        QFETCH(QString, logged);
        Rig r(QStringLiteral("SERVER"), true);
        r.pressAndWatch(button);
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("An error has occurred. Please try again."));
        QVERIFY(!r.h.overlayShown());
        QVERIFY2(LogCapture::contains(logged), qPrintable(LogCapture::joined()));
        QVERIFY(!r.screen->isBusy());
    }

    // The tab left while the server has not answered: no toast, the overlay hidden.
    void leftWhileRunning_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("upload") << "uploadButton";
        QTest::newRow("download") << "downloadButton";
    }
    // Both routes answer after 300 ms, so the operation is still running when the screen is
    // popped. The test waits for the QPointer to turn null and the overlay to hide, then waits 200
    // ms more so a late answer could still raise a toast.
    void leftWhileRunning() {
        QFETCH(QString, button);
        Rig r(QStringLiteral("SERVER"));
        r.h.deviceServer()->setRoute("POST", "/api/sensors", CannedReply::errorBody().after(300ms));
        r.h.deviceServer()->setRoute("GET", "/api/imeis",
                                     CannedReply::json(q("[{'imei':'352000000000072','status':'x'}]")).after(300ms));
        QVERIFY(r.h.click(button));
        QTRY_VERIFY(r.h.overlayShown());
        QVERIFY(r.h.navigator().pop());
        QTRY_VERIFY(!r.screen);
        QTRY_VERIFY_WITH_TIMEOUT(!r.h.overlayShown(), 10000);
        QTest::qWait(200);
        QCOMPARE(r.h.toastText(), QString());
    }
};

// QTEST_MAIN is used here because the screens, dialogs and button grabs need widgets.
QTEST_MAIN(TestSync)
#include "tst_sync.moc"
