// The Tools page over the fake device server: the folder drop-down with a new folder (created,
// refused, or abandoned with the previous choice back), the rows the partition map allows, Save's
// two requests with their bodies and each outcome's toast, the tachograph test's result rows, a
// description longer than the field's limit kept whole, the page going away during a save, and
// the token and test of an account device that shares its IMEI with a COM entry.

#include "DeviceFixture.h"
#include "state/Data.h"
#include "model/Json.h"
#include "Pixels.h"
#include "ScreenHarness.h"
#include "ui/shell/cards/DeviceGrid.h"
#include "ui/shell/cards/TileGrid.h"
#include "ui/shell/management/Management.h"
#include "ui/tools/CategoriesWidget.h"
#include "ui/tools/ToolsRules.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/InputFields.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QApplication>
#include <QTest>

using namespace morvel;
using morvel::testbed::CannedReply;
using morvel::testbed::ScreenHarness;

namespace {

// The IMEI of the device under test. The twin devices in the last test share it, and the tests
// check request bodies and queries against it.
const QString kImei = QStringLiteral("352000000000061");

// The partition map lists a "tacho" partition under hardware K1, firmware 2.0.5 and MCU 1.7, which
// are the values the Rig device reports through its version "K1 / 2.0.5" and its mcuVer. Tests
// that pass this map therefore see the token row, and tests without it do not.
Config tachoMap() {
    return Config::fromJson(Json::parse("{\"hwMap\": {\"K1\": {\"cpuMap\": {\"2.0.5\": {\"mcuMap\": {\"1.7\": "
                                        "{\"partitionMap\": {\"tacho\": {}}}}}}}}}"));
}

// Builds one Tools page on a fresh harness with a fake device server. The page sits over a
// selected account tracker in "Fleet", plus a second tracker in "Depot". The page is held by a
// QPointer, so it reads null once the page is deleted, as pageGoneDuringSave does.
struct Rig {
    ScreenHarness h{{.deviceServer = true}};
    TrackerDataPtr device;
    QPointer<CategoriesWidget> page;

    // With no config the page has no partition map. The uuid fills the token field and the
    // description seeds the description field, both through the shared controllers.
    explicit Rig(std::optional<Config> config = std::nullopt, const QString& uuid = {},
                 const QString& description = QStringLiteral("Truck 7")) {
        // The account token set here is the value the folder request must carry as "password".
        h.data().userInfo.jwt = QStringLiteral("jwt-1");
        h.data().userInfo.token = QStringLiteral("acct-token");
        device = TrackerData::create({.imei = kImei,
                                      .version = QStringLiteral("K1 / 2.0.5"),
                                      .source = QStringLiteral("SERVER"),
                                      .description = description,
                                      .folder = QStringLiteral("Fleet"),
                                      .status = QStringLiteral("online"),
                                      .uuid = uuid});
        // The MCU version is set after creation. It is the third key the tacho map is looked up
        // by.
        device->statuses.mcuVer = QStringLiteral("1.7");
        // The second tracker gives the drop-down a second folder, "Depot", so the folder count can
        // pass 1 and Save can move the device there.
        h.data().devices().trackers << device
                                    << TrackerData::create({.imei = QStringLiteral("352000000000062"),
                                                            .source = QStringLiteral("SERVER"),
                                                            .folder = QStringLiteral("Depot")});
        // The folder list is rebuilt after both trackers are added, so "Fleet" and "Depot" exist
        // before the page reads them.
        h.data().refreshFolders();
        h.data().config = std::move(config);
        // Selection and controller texts are set before the push, so the page opens with them.
        h.data().selectedTracker = device;
        h.data().descriptionController.setText(device->description);
        h.data().tachoUuidController.setText(device->uuid);
        page = h.push(new CategoriesWidget(h.data()));
    }
    // Returns the folder drop-down, found by its object name under the harness.
    QComboBox* folder() { return h.find<QComboBox>(QStringLiteral("toolsFolderField")); }
    // The tachograph group call echoes what it now holds; a refusal answers something else.
    void answerToken(const QString& uuid, bool accepted) {
        // For example, answerToken("AB12", true) makes the route answer
        // {"imei":"352000000000061","uuid":"AB12"}. With false, both values are empty whatever
        // uuid is passed.
        const QByteArray body = accepted ? QStringLiteral("{\"imei\":\"%1\",\"uuid\":\"%2\"}").arg(kImei, uuid).toUtf8()
                                         : QByteArray("{\"imei\":\"\",\"uuid\":\"\"}");
        h.deviceServer()->setRoute("POST", QStringLiteral("/tacho/tachogroup"), CannedReply::json(body));
    }
    // Looks through every push button under the window for a visible one with exactly this label,
    // so hidden buttons with the same text are skipped. It returns null when none matches, which
    // the callers check before clicking.
    QPushButton* dialogButton(const QString& label) {
        for (auto* b : h.window().findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == label) return b;
        return nullptr;
    }
};

}  // namespace

// Rule functions are tested on their own first, with data tables. The later tests drive the real
// page through Rig or a full harness and the fake server.
class TestTools : public QObject {
    Q_OBJECT
private slots:
    // The choices come back sorted and without duplicates, with the blank name and the reserved
    // entry dropped and the current folder added. So {"b","a",reserved,"","b"} with current "c"
    // gives a, b, c. A current folder already in the list is not added twice.
    void folderChoicesRule() {
        const QString reserved = QStringLiteral("Create new folder...");
        QCOMPARE(folderChoices({"b", "a", reserved, "", "b"}, QStringLiteral("c"), reserved),
                 (QStringList{"a", "b", "c"}));
        QCOMPARE(folderChoices({"a"}, QStringLiteral("a"), reserved), QStringList{"a"});
    }

    // Each device string is split at its first colon into source and folder. A folder is left out
    // only when every device in it is a COM device. A folder with no device at all stays.
    void accountFoldersRule_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("devices");  // "<source>:<folder>"
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("the serial ports' group left out")
            << QStringList{"Fleet", "USB"} << QStringList{"SERVER:Fleet", "COM:USB", "COM:USB"} << QStringList{"Fleet"};
        QTest::newRow("a folder an account device shares with serial ones")
            << QStringList{"USB", "Fleet"} << QStringList{"COM:USB", "SERVER:USB", "SERVER:Fleet"}
            << QStringList{"USB", "Fleet"};
        QTest::newRow("a new folder with no device yet")
            << QStringList{"Fleet", "Night shift"} << QStringList{"SERVER:Fleet", "COM:USB"}
            << QStringList{"Fleet", "Night shift"};
        // " Depot " from the COM device matches "Depot" once trimmed, so the only folder is
        // dropped and the list is empty.
        QTest::newRow("folders compared trimmed")
            << QStringList{"Depot"} << QStringList{"COM: Depot "} << QStringList{};
    }
    // Trackers are built with only source and folder set, since these are all the rule reads here.
    void accountFoldersRule() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, offered);
        QList<TrackerDataPtr> list;
        for (const QString& d : devices)
            list << TrackerData::create(
                {.source = d.section(QLatin1Char(':'), 0, 0), .folder = d.section(QLatin1Char(':'), 1)});
        QCOMPARE(accountFolders(folders, list), offered);
    }

    // The version is split at the slash into hardware and firmware, with blanks removed. The MCU
    // is passed through unchanged.
    void partitionVersions_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("hardware");
        QTest::addColumn<QString>("firmware");
        QTest::newRow("hw1 / 2.0.5") << "hw1 / 2.0.5"
                                     << "hw1"
                                     << "2.0.5";
        QTest::newRow("no slash") << "hw1"
                                  << "hw1"
                                  << "";
        // Blanks are dropped inside the parts too, so " h w1 /2. 0 /x" yields "hw1" and "2.0". The
        // third part, "x", is not used.
        QTest::newRow("blanks inside") << " h w1 /2. 0 /x"
                                       << "hw1"
                                       << "2.0";
    }
    void partitionVersions() {
        QFETCH(QString, version);
        QFETCH(QString, hardware);
        QFETCH(QString, firmware);
        const PartitionLookup v = partitionLookup(version, QStringLiteral("m1"));
        QCOMPARE(v.hardware, hardware);
        QCOMPARE(v.firmware, firmware);
        QCOMPARE(v.mcu, QStringLiteral("m1"));
    }

    // Columns are the folder call stored, the token call stored, the token unchanged, and the
    // expected result. A refused folder fails the save even with the token stored. A refused token
    // passes only when the token was not changed.
    void outcomes_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("unchanged");
        QTest::addColumn<bool>("success");
        QTest::newRow("both stored") << true << true << false << true;
        QTest::newRow("token refused but unchanged") << true << false << true << true;
        QTest::newRow("new token refused") << true << false << false << false;
        QTest::newRow("folder refused") << false << true << true << false;
    }
    void outcomes() {
        QFETCH(bool, folder);
        QFETCH(bool, token);
        QFETCH(bool, unchanged);
        QFETCH(bool, success);
        QCOMPARE(saveSucceeded(folder, token, unchanged), success);
    }

    // Tested with a limit of 4. While the previous text is within the limit, an edit is cut to 4
    // characters. Once the previous text is already longer, an edit that shortens it is taken as
    // is. One that lengthens it is refused, and the previous text is kept.
    void limitOnlyWhatIsTyped_data() {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("kept");
        QTest::newRow("within") << "abc"
                                << "abcd"
                                << "abcd";
        QTest::newRow("typed past the limit") << "abcd"
                                              << "abcde"
                                              << "abcd";
        QTest::newRow("pasted past the limit: cut") << ""
                                                    << "abcdefg"
                                                    << "abcd";
        QTest::newRow("longer text shortened by an edit") << "abcdefg"
                                                          << "abcdef"
                                                          << "abcdef";
        QTest::newRow("longer text grown: refused") << "abcdefg"
                                                    << "abcdefgh"
                                                    << "abcdefg";
    }
    void limitOnlyWhatIsTyped() {
        QFETCH(QString, previous);
        QFETCH(QString, edited);
        QFETCH(QString, kept);
        QCOMPARE(limitEdit(previous, edited, 4), kept);
    }

    // Three pages: no partition map, a tacho map without a uuid, and a tacho map with uuid "AB12".
    void rowsByPartitionMap() {
        {
            Rig r;  // no partition map
            // The test waits for a first refresh before checking. A token row that is hidden
            // before the page has refreshed would prove nothing.
            QTRY_VERIFY(r.page->refreshCount() > 0);
            QVERIFY(!r.h.find<QWidget>(QStringLiteral("toolsTokenRow"))->isVisibleTo(r.page));
        }
        {
            Rig r(tachoMap());
            QTRY_VERIFY(r.h.find<QWidget>(QStringLiteral("toolsTokenRow"))->isVisibleTo(r.page));
            // With the tacho map but no uuid, the token row shows and the test block stays hidden.
            QVERIFY(!r.h.find<QWidget>(QStringLiteral("toolsTestBlock"))->isVisibleTo(r.page));
        }
        {
            Rig r(tachoMap(), QStringLiteral("AB12"));
            QTRY_VERIFY(r.h.find<QWidget>(QStringLiteral("toolsTestBlock"))->isVisibleTo(r.page));
            // With a uuid the test block shows, but its result stays hidden until a test has run.
            QVERIFY(!r.h.find<QWidget>(QStringLiteral("toolsTestResult"))->isVisibleTo(r.page));
        }
    }

    // Saved from the keyboard, the focus is on Save again when the save is over (the busy button
    // is disabled meanwhile, which hands the focus on unless the overlay holds it for Save).
    void saveGivesTheFocusBack() {
        Rig r(tachoMap());
        // The folder call answers 200, and the empty token is echoed back as accepted, so the save
        // ends in success.
        r.h.deviceServer()->setRoute("POST", QStringLiteral("/api/folder"), CannedReply::json("{}", 200));
        r.answerToken(QString(), true);
        auto* save = r.h.find<QPushButton>(QStringLiteral("toolsSaveButton"));
        QTRY_VERIFY(save->isVisible());
        // Focus is given with the Tab reason and the button is pressed with Space, as a keyboard
        // user would press it.
        save->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), save);
        QTest::keyClick(save, Qt::Key_Space);
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("Saved successfully"));
        // The overlay must be gone before focus is read, so the check sees the state after the
        // busy phase.
        QVERIFY(!r.h.overlayShown());
        QCOMPARE(QApplication::focusWidget(), save);
    }

    // The typed token is trimmed and uppercased before it is sent, so "  ab12cd " goes out as
    // "AB12CD". The last row leaves the token field empty, which matches the device's empty uuid,
    // so the refusal counts as unchanged and the save succeeds.
    void saveSendsFolderDescriptionAndToken_data() {
        QTest::addColumn<int>("folderStatus");
        QTest::addColumn<bool>("tokenAccepted");
        QTest::addColumn<QString>("typedToken");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved") << 200 << true << "  ab12cd "
                               << "Saved successfully";
        QTest::newRow("folder refused") << 500 << true << "ab12cd"
                                        << "Error saving data";
        QTest::newRow("new token refused") << 200 << false << "ab12cd"
                                           << "Error saving data";
        QTest::newRow("unchanged empty token refused") << 200 << false << ""
                                                       << "Saved successfully";
    }
    void saveSendsFolderDescriptionAndToken() {
        QFETCH(int, folderStatus);
        QFETCH(bool, tokenAccepted);
        QFETCH(QString, typedToken);
        QFETCH(QString, toast);
        Rig r(tachoMap());
        r.h.deviceServer()->setRoute("POST", QStringLiteral("/api/folder"), CannedReply::json("{}", folderStatus));
        // The route is given the same trimmed, uppercased token, so an accepted answer echoes
        // exactly what the page sent.
        r.answerToken(typedToken.trimmed().toUpper(), tokenAccepted);
        // The test waits until the folders are loaded, or "Depot" could not be found.
        QTRY_VERIFY(r.folder()->count() > 1);
        r.folder()->setCurrentIndex(r.folder()->findText(QStringLiteral("Depot")));
        // setCurrentIndex does not emit activated, since Qt emits it only on user choice. The
        // signal is emitted by hand so the page takes the choice.
        emit r.folder()->activated(r.folder()->currentIndex());
        QVERIFY(r.h.type(QStringLiteral("toolsDescriptionField"), QStringLiteral("Truck 8")));
        // With an empty typed token the field is left as Rig filled it, with the empty uuid.
        if (!typedToken.isEmpty()) QVERIFY(r.h.type(QStringLiteral("toolsTokenField"), typedToken));
        QVERIFY(r.h.click(QStringLiteral("toolsSaveButton")));
        QTRY_COMPARE(r.h.toastText(), toast);
        QVERIFY(!r.h.overlayShown());
        // Save is enabled again after every outcome, refused ones included.
        QVERIFY(r.h.find<QPushButton>(QStringLiteral("toolsSaveButton"))->isEnabled());

        // Exactly one folder call is made in every row. Its JSON body carries the IMEI, the
        // account token as password, the chosen folder and the typed description.
        const auto folderCalls = r.h.deviceServer()->requestsTo(QStringLiteral("/api/folder"));
        QCOMPARE(folderCalls.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(folderCalls[0].body).object();
        QCOMPARE(body.value("imei").toString(), kImei);
        QCOMPARE(body.value("password").toString(), QStringLiteral("acct-token"));
        QCOMPARE(body.value("folder").toString(), QStringLiteral("Depot"));
        QCOMPARE(body.value("description").toString(), QStringLiteral("Truck 8"));
        // The token call is also made once, even when the folder call is refused. It sends the
        // IMEI and the normalised token as query values.
        const auto tokenCalls = r.h.deviceServer()->requestsTo(QStringLiteral("/tacho/tachogroup"));
        QCOMPARE(tokenCalls.size(), 1);
        QCOMPARE(tokenCalls[0].queryValue(QStringLiteral("imei")), kImei);
        QCOMPARE(tokenCalls[0].queryValue(QStringLiteral("uuid")), typedToken.trimmed().toUpper());
        // The device's folder changes to "Depot" only on a 200 answer. On 500 it stays "Fleet".
        QCOMPARE(r.device->folder, folderStatus == 200 ? QStringLiteral("Depot") : QStringLiteral("Fleet"));
    }

    // Item 0 of the drop-down is the "Create new folder..." entry. Activating it opens the name
    // dialog.
    void newFolder() {
        Rig r;
        QTRY_VERIFY(r.folder()->count() > 1);
        QCOMPARE(r.folder()->currentText(), QStringLiteral("Fleet"));
        // Abandoned: the previous choice comes back.
        emit r.folder()->activated(0);
        QTRY_COMPARE(r.h.dialogCount(), 1);
        QVERIFY(r.dialogButton(QStringLiteral("Back")));
        QVERIFY(r.h.click(r.dialogButton(QStringLiteral("Back"))));
        QTRY_COMPARE(r.h.dialogCount(), 0);
        // The test waits for folderFieldVersion to reach 1 before it reads the restored text.
        QTRY_COMPARE(r.page->folderFieldVersion(), 1);
        QCOMPARE(r.folder()->currentText(), QStringLiteral("Fleet"));
        // Blank and reserved names are refused with the dialog open.
        emit r.folder()->activated(0);
        QTRY_COMPARE(r.h.dialogCount(), 1);
        // Spaces only, and the reserved entry's own label, are both refused. The error label shows
        // the prompt text and the dialog stays open.
        for (const QString& name : {QStringLiteral("   "), QStringLiteral("Create new folder...")}) {
            QVERIFY(r.h.type(QStringLiteral("appDialogInput"), name));
            QVERIFY(r.h.click(r.dialogButton(QStringLiteral("Create"))));
            QTRY_VERIFY(r.h.find<QLabel>(QStringLiteral("appDialogInputError"))->isVisible());
            QCOMPARE(r.h.find<QLabel>(QStringLiteral("appDialogInputError"))->text(),
                     QStringLiteral("Enter name for folder:"));
            QCOMPARE(r.h.dialogCount(), 1);
        }
        // The name is trimmed to "Fleet A". It becomes the page's selection, joins the shared
        // folder list, and the create entry stays first.
        QVERIFY(r.h.type(QStringLiteral("appDialogInput"), QStringLiteral("  Fleet A ")));
        QVERIFY(r.h.click(r.dialogButton(QStringLiteral("Create"))));
        QTRY_COMPARE(r.h.dialogCount(), 0);
        QTRY_COMPARE(r.page->selectedFolder(), std::optional<QString>(QStringLiteral("Fleet A")));
        QTRY_COMPARE(r.folder()->currentText(), QStringLiteral("Fleet A"));
        QVERIFY(r.h.data().devices().folders.contains(QStringLiteral("Fleet A")));
        QCOMPARE(r.folder()->itemText(0), QStringLiteral("Create new folder..."));
    }

    // The new-folder dialog's field is one of this page's fields: the rename icon drawn at its
    // left, no counter under it, 32 characters at most; the message stands over it.
    void newFolderField() {
        Rig r;
        QTRY_VERIFY(r.folder()->count() > 1);
        emit r.folder()->activated(0);
        QTRY_COMPARE(r.h.dialogCount(), 1);
        auto* edit = r.h.find<QLineEdit>(QStringLiteral("appDialogInput"));
        QVERIFY(edit);
        QTRY_VERIFY(edit->isVisible());
        QCOMPARE(edit->placeholderText(), QStringLiteral("Enter name for folder:"));
        QVERIFY(!r.h.find<QLabel>(QStringLiteral("appDialogInputCounter"))->isVisible());
        // The icon: ink in the left part of the empty field, where no text stands.
        const QImage drawn = edit->grab().toImage();
        const QColor surface = AppTheme::current().scheme.surface;
        int ink = 0;
        for (int y = 4; y < drawn.height() - 4; ++y)
            for (int x = 8; x < 40; ++x) {
                const QColor c = drawn.pixelColor(x, y);
                ink += std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green()) +
                           std::abs(c.blue() - surface.blue()) >
                       120;
            }
        QVERIFY2(ink >= 20, qPrintable(QStringLiteral("%1 icon pixels").arg(ink)));
        // Typing 40 characters leaves 32 in the field. The 32-character name is then what becomes
        // the selected folder.
        QVERIFY(r.h.type(QStringLiteral("appDialogInput"), QString(40, QLatin1Char('a'))));
        QCOMPARE(edit->text().size(), 32);
        QVERIFY(r.h.click(r.dialogButton(QStringLiteral("Create"))));
        QTRY_COMPARE(r.h.dialogCount(), 0);
        QTRY_COMPARE(r.page->selectedFolder(), std::optional<QString>(QString(32, QLatin1Char('a'))));
    }

    void tachoTestShowsResultRows() {
        Rig r(tachoMap(), QStringLiteral("AB12"));
        // The answer is delayed 200 ms on the tacho test port, so the overlay and the disabled
        // button can be seen before it arrives.
        r.h.deviceServer()->setRoute(
            "GET", QStringLiteral("/tacho/testauth"),
            CannedReply::json("{\"body\": {\"CAN Activity\": \"yes\", \"TachoID\": \"VDO\", \"Auth Status\": \"OK\"}}")
                .after(std::chrono::milliseconds(200)),
            testbed::FakeDeviceServer::kTachoTestPort);
        QVERIFY(r.h.click(QStringLiteral("toolsTestButton")));
        QTRY_VERIFY(r.h.overlayShown());
        QVERIFY(!r.h.find<QPushButton>(QStringLiteral("toolsTestButton"))->isEnabled());
        // Each result row prefixes one value of the reply's "body" object: "CAN Activity",
        // "TachoID" and "Auth Status".
        QTRY_COMPARE(r.h.find<QLabel>(QStringLiteral("toolsCanActivity"))->text(), QStringLiteral("CAN Activity: yes"));
        QCOMPARE(r.h.find<QLabel>(QStringLiteral("toolsTachoId"))->text(),
                 QStringLiteral("Manufacturer of Tachograph: VDO"));
        QCOMPARE(r.h.find<QLabel>(QStringLiteral("toolsAuthStatus"))->text(),
                 QStringLiteral("Authorization status: OK"));
        QTRY_VERIFY(!r.h.overlayShown());
        QTRY_VERIFY(r.h.find<QPushButton>(QStringLiteral("toolsTestButton"))->isEnabled());
        // A single test request is made, and it carries the device's IMEI as a query value.
        const auto calls = r.h.deviceServer()->requestsTo(QStringLiteral("/tacho/testauth"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].queryValue(QStringLiteral("imei")), kImei);
    }

    // The test button's label is drawn in the page's 16 px type: its strokes are no taller than
    // the same text drawn by the page at 16 px.
    void tachoTestLabelInThePageType() {
        Rig r(tachoMap(), QStringLiteral("AB12"));
        auto* button = r.h.find<QPushButton>(QStringLiteral("toolsTestButton"));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        // Finds the first and last pixel rows, inside a 2 px margin, holding a colour within
        // summed RGB distance 90 of the ink, and returns their span. With no ink, top stays at the
        // height and bottom at -1, so the result is minus the height, which the drawn > 0 check
        // rejects.
        const auto inkHeight = [](const QImage& shot, const QColor& ink) {
            int top = shot.height(), bottom = -1;
            for (int y = 2; y < shot.height() - 2; ++y)
                for (int x = 2; x < shot.width() - 2; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                            std::abs(c.blue() - ink.blue()) <
                        90)
                        top = std::min(top, y), bottom = std::max(bottom, y);
                }
            return bottom - top + 1;
        };
        const QColor primary = AppTheme::current().scheme.primary;
        const int drawn = inkHeight(button->grab().toImage(), primary);
        // The reference is the button's own text, drawn in primary on a 300×40 white image in the
        // regular 16 px face. The button's ink may be at most 1 px taller than this.
        QImage reference(300, 40, QImage::Format_ARGB32);
        reference.fill(Qt::white);
        {
            QPainter p(&reference);
            p.setFont(AppTheme::face(FontFace::regular, 16));
            p.setPen(primary);
            p.drawText(reference.rect(), Qt::AlignCenter, button->text());
        }
        const int expected = inkHeight(reference, primary);
        QVERIFY2(drawn > 0 && drawn <= expected + 1,
                 qPrintable(QStringLiteral("label %1 high, 16 px type %2").arg(drawn).arg(expected)));
    }

    // The folder drop-down is drawn as the text field under it: as high, the same outline down
    // its left edge, a leading icon, and at its right end only the flat arrow on the field's
    // background (no bevelled arrow box of the platform).
    void folderFieldDrawnAsTheTextFields() {
        Rig r;
        QComboBox* folder = r.folder();
        auto* description = r.h.find<QLineEdit>(QStringLiteral("toolsDescriptionField"));
        QTRY_VERIFY(folder->isVisible() && description->isVisible());
        // Both widgets must be the same height before their pixels are compared.
        QCOMPARE(folder->height(), description->height());
        QWidget& window = r.h.window();
        // Grabs the widget's rectangle from the window rather than from the widget, so what lies
        // under the widget in the window is in the image too.
        const auto shot = [&window](QWidget* w) {
            return window.grab(QRect(w->mapTo(&window, QPoint(0, 0)), w->size())).toImage();
        };
        const QImage box = shot(folder), field = shot(description);
        const ColorScheme& s = AppTheme::current().scheme;
        const QColor surface = s.surface;
        // The summed absolute difference of the red, green and blue channels, from 0 to 765.
        const auto far = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // The outline: the left edge's colour at mid-height, the same in both and the outline role's.
        const QColor boxEdge = box.pixelColor(0, box.height() / 2), fieldEdge = field.pixelColor(0, field.height() / 2);
        QVERIFY2(far(boxEdge, fieldEdge) <= 12, qPrintable(boxEdge.name() + QLatin1Char(' ') + fieldEdge.name()));
        QVERIFY2(far(boxEdge, s.outline) <= 24, qPrintable(boxEdge.name()));
        // The inside along the middle line is the field's background.
        QCOMPARE(box.pixelColor(box.width() / 2, 3), field.pixelColor(field.width() / 2, 3));
        // The arrow part at the right end, inside the border: the background, but for the arrow.
        const QRect end(box.width() - 1 - FieldComboBox::kArrowPart, 3, FieldComboBox::kArrowPart - 2,
                        box.height() - 6);
        // A 14×10 box centred kArrowInset from the right edge and on the middle row. Pixels near
        // onSurfaceVariant inside it count as arrow. Any pixel elsewhere in the part that is more
        // than 30 from the surface counts as stray, and one stray pixel fails the test.
        const QRect arrow(box.width() - FieldComboBox::kArrowInset - 7, box.height() / 2 - 5, 14, 10);
        int stray = 0, arrowInk = 0;
        for (int y = end.top(); y <= end.bottom(); ++y)
            for (int x = end.left(); x <= end.right(); ++x) {
                const QColor c = box.pixelColor(x, y);
                if (arrow.contains(x, y))
                    arrowInk += far(c, s.onSurfaceVariant) < 60;
                else
                    stray += far(c, surface) > 30;
            }
        QCOMPARE(stray, 0);
        QVERIFY2(arrowInk >= 8, qPrintable(QString::number(arrowInk)));
        // The leading icon, where the text field has its own.
        const QRect icon(FieldComboBox::kIconInset, box.height() / 2 - 8, FieldComboBox::kIconSize, 16);
        int iconInk = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x) iconInk += far(box.pixelColor(x, y), surface) > 120;
        QVERIFY2(iconInk >= 20, qPrintable(QString::number(iconInk)));
    }

    // The device list also holds a tracker on a serial port, in the serial ports' own group: the
    // drop-down offers the account's folders without that group.
    void folderListLeavesOutTheSerialGroup() {
        Rig r;
        QTRY_VERIFY(r.page->refreshCount() > 0);
        // The refresh count is noted before the COM tracker is added. Waiting for a later refresh
        // makes the list be read after the page has taken the new folder set.
        const int refreshed = r.page->refreshCount();
        r.h.data().devices().trackers << TrackerData::create({.imei = QStringLiteral("860000000000009"),
                                                              .source = QStringLiteral("COM"),
                                                              .folder = QStringLiteral("USB")});
        r.h.data().refreshFolders();
        // The shared folder list does hold "USB", so only the page's filtering keeps it out of the
        // drop-down.
        QVERIFY(r.h.data().devices().folders.contains(QStringLiteral("USB")));
        QTRY_VERIFY(r.page->refreshCount() > refreshed);
        QStringList items;
        for (int i = 0; i < r.folder()->count(); ++i) items << r.folder()->itemText(i);
        // The create entry comes first, then the account folders sorted.
        QCOMPARE(items, (QStringList{"Create new folder...", "Depot", "Fleet"}));
    }

    // The opened folder list is drawn as the application's menus are: a rounded card in the
    // surface colour inside the outline, the entry that creates a folder in the primary colour
    // with a line under it, the folder names in the surface's ink; it is named for screen readers.
    void openedFolderListLook() {
        Rig r;
        QComboBox* folder = r.folder();
        // Three items: the create entry, "Depot" and "Fleet".
        QTRY_VERIFY(folder->isVisible() && folder->count() == 3);
        folder->showPopup();
        // The popup is the top-level window of the drop-down's view, and that window is what gets
        // grabbed.
        QWidget* popup = folder->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(folder->view()->accessibleName(), QStringLiteral("Folder"));
        const QImage drawn = popup->grab().toImage();
        const ColorScheme& s = AppTheme::current().scheme;
        const int w = drawn.width(), h = drawn.height();
        // The popup is at least as wide as the field, less 2 px, and over 120 px high, more than
        // 40 px for each of the three rows.
        QVERIFY(w >= folder->width() - 2 && h > 3 * 40);
        // True when the single pixel at that point lies within the tolerance of the colour.
        const auto near = [&](const QPoint& at, const QColor& c, int tolerance = 30) {
            return testbed::pixelsNear(drawn, QRect(at, QSize(1, 1)), c, tolerance) == 1;
        };
        // The outline along each side, the surface inside it, and the corners cut round.
        for (const QPoint edge : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
            QVERIFY2(near(edge, s.outline), qPrintable(QStringLiteral("%1,%2").arg(edge.x()).arg(edge.y())));
        // Four pixels in from the right edge at mid height, inside the outline, the card is the
        // surface colour.
        QVERIFY(near(QPoint(w - 4, h / 2), s.surface, 12));
        // Each corner pixel must be neither outline nor surface, as a rounded corner leaves it
        // outside the card.
        for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            QVERIFY2(!near(corner, s.outline, 60) && !near(corner, s.surface, 12),
                     qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
        // The rows' ink: the first in the primary colour, the others in the surface's ink.
        QAbstractItemView* view = folder->view();
        // Maps an item's rectangle from the viewport into popup coordinates, then shrinks it by 8
        // px at the sides and 2 px at the top and bottom.
        const auto rowArea = [&](int row) {
            const QRect r = view->visualRect(folder->model()->index(row, 0));
            return QRect(view->viewport()->mapTo(popup, r.topLeft()), r.size()).adjusted(8, 2, -8, -2);
        };
        // Used only in the failure message.
        const QColor createInk = testbed::mostContrasting(drawn, rowArea(0), s.surface);
        QVERIFY2(testbed::pixelsNear(drawn, rowArea(0), s.primary, 60) > 30, qPrintable(createInk.name()));
        // The create row holds no onSurface ink, while "Fleet", the third row, holds more than 30
        // such pixels.
        QCOMPARE(testbed::pixelsNear(drawn, rowArea(0), s.onSurface, 60), 0);
        QVERIFY(testbed::pixelsNear(drawn, rowArea(2), s.onSurface, 90) > 30);
        // The line under the entry: a run of primary pixels on one row, as long as the text.
        const QRect create = rowArea(0);
        int longestRun = 0;
        // Scans the lower half of the create row for the longest horizontal run of primary pixels.
        // A run of 60 px or more is taken as the line under the text.
        for (int y = create.center().y(); y <= create.bottom(); ++y) {
            int run = 0, best = 0;
            for (int x = create.left(); x <= create.right(); ++x) {
                run = near(QPoint(x, y), s.primary, 90) ? run + 1 : 0;
                best = std::max(best, run);
            }
            longestRun = std::max(longestRun, best);
        }
        QVERIFY2(longestRun >= 60, qPrintable(QString::number(longestRun)));
        // Closes the popup so it does not outlive the test's page.
        folder->hidePopup();
    }

    // The card holds its rows with even room: as much above the first field as under the last,
    // and the divider between them halfway, whatever the page's height (the card does not grow with
    // the page, for a device whose hardware has no tachograph as for one whose has).
    void cardSpacing_data() {
        // From the smallest window size to a tall one. Spacing must not change with height.
        QTest::addColumn<QSize>("window");
        QTest::newRow("smallest window") << QSize(940, 510);
        QTest::newRow("first window") << QSize(1280, 740);
        QTest::newRow("tall window") << QSize(1280, 1000);
    }
    void cardSpacing() {
        QFETCH(QSize, window);
        Rig r;
        r.h.window().resize(window);
        auto* card = r.h.find<QWidget>(QStringLiteral("toolsCard"));
        auto* description = r.h.find<QLineEdit>(QStringLiteral("toolsDescriptionField"));
        // The test waits until the resize has taken effect, then gives the layout 50 ms more
        // before grabbing.
        QTRY_VERIFY(card->isVisible() && r.h.window().size() == window);
        QTest::qWait(50);
        const QImage drawn = card->grab().toImage();
        const ColorScheme& s = AppTheme::current().scheme;
        // Down a column through the fields, away from their texts: the rows of the outline colour.
        const int x = description->mapTo(card, QPoint(description->width() * 3 / 4, 0)).x();
        QList<int> lines;
        // A run of outline rows becomes one entry holding the run's last row. So outline rows 0, 1
        // and 20 give lines {1, 20}.
        for (int y = 0; y < drawn.height(); ++y)
            if (testbed::pixelsNear(drawn, QRect(x, y, 1, 1), s.outline, 40) == 1 &&
                (lines.isEmpty() || lines.last() != y - 1))
                lines << y;
            else if (testbed::pixelsNear(drawn, QRect(x, y, 1, 1), s.outline, 40) == 1)
                lines.last() = y;
        // The card's top, the folder field's top and bottom, the divider, the description field's
        // top and bottom, the card's bottom.
        QCOMPARE(lines.size(), 7);
        // The gap from the card's top to the folder field's top must equal, within 2 px, the gap
        // from the description field's bottom to the card's bottom, and stay at most 24 px.
        const int above = lines[1] - lines[0], below = lines[6] - lines[5];
        QVERIFY2(std::abs(above - below) <= 2, qPrintable(QStringLiteral("%1 above, %2 below").arg(above).arg(below)));
        QVERIFY2(above <= 24, qPrintable(QStringLiteral("%1 above the first field").arg(above)));
        // The gaps from the folder field's bottom to the divider and from the divider to the
        // description field's top must match within 2 px, and the first must be at most 20 px.
        const int overDivider = lines[3] - lines[2], underDivider = lines[4] - lines[3];
        QVERIFY2(std::abs(overDivider - underDivider) <= 2 && overDivider <= 20,
                 qPrintable(QStringLiteral("%1 over the divider, %2 under").arg(overDivider).arg(underDivider)));
    }

    void longDescriptionKeptWhole() {
        const QString longText(40, QLatin1Char('d'));
        // The 40-character description is passed through Rig, so the field opens with it already
        // set.
        Rig r(std::nullopt, {}, longText);
        auto* field = r.h.find<QLineEdit>(QStringLiteral("toolsDescriptionField"));
        QTRY_COMPARE(field->text(), longText);
        field->setFocus();
        // The cursor goes to the end without selecting, so X would be appended there.
        field->end(false);
        QTest::keyClick(field, Qt::Key_X);
        // Growing text that is already over the limit is refused, and the text is left whole
        // rather than cut.
        QCOMPARE(field->text(), longText);
        QTest::keyClick(field, Qt::Key_Backspace);
        // Shortening is accepted, and the shared controller follows the field, down to 39
        // characters.
        QCOMPARE(r.h.data().descriptionController.text(), QString(39, QLatin1Char('d')));
    }

    // An account device and a COM entry of one IMEI, both read already (so opening goes straight to
    // the management screen, without reading the device again): the token saved on the account
    // device's Tools page is that device's own, shown when the device is opened anew, with the
    // tachograph test offered and its result shown there.
    void savedTokenStaysWithTheOpenDeviceOfATwin() {
        // This test uses its own harness rather than Rig, because the Tools page is reached
        // through the device grid and the management screen.
        ScreenHarness h{{.deviceServer = true}};
        h.window().resize(1280, 760);
        h.data().userInfo.jwt = QStringLiteral("jwt-1");
        h.data().userInfo.token = QStringLiteral("acct-token");
        h.data().config = tachoMap();
        // The two twins differ only in source.
        const auto readTwin = [](const char* source) {
            auto d = TrackerData::create({.imei = kImei,
                                          .version = QStringLiteral("K1 / 2.0.5"),
                                          .source = QString::fromLatin1(source),
                                          .folder = QStringLiteral("Fleet"),
                                          .status = QStringLiteral("online")});
            testbed::markRead(*d);
            return d;
        };
        const TrackerDataPtr com = readTwin("COM");
        const TrackerDataPtr account = readTwin("SERVER");
        // The COM entry is listed first. The checks on com->uuid and com->tachoTest show that the
        // saved state lands on the account entry only.
        h.data().devices().trackers << com << account;
        h.deviceServer()->setRoute("POST", QStringLiteral("/api/folder"), CannedReply::json("{}", 200));
        h.deviceServer()->setRoute(
            "POST", QStringLiteral("/tacho/tachogroup"),
            CannedReply::json(QStringLiteral("{\"imei\":\"%1\",\"uuid\":\"AB12\"}").arg(kImei).toUtf8()));
        h.deviceServer()->setRoute(
            "GET", QStringLiteral("/tacho/testauth"),
            CannedReply::json("{\"body\": {\"CAN Activity\": \"yes\", \"TachoID\": \"VDO\", \"Auth Status\": \"OK\"}}"),
            testbed::FakeDeviceServer::kTachoTestPort);
        auto* grid = h.push(new TrackerGridView(h.data()));
        h.data().mainContext = grid;
        // Opens the account device from its card and shows its Tools page.
        QPointer<Management> management;
        // Finds the account device's tile, clicks it, waits for the management screen, checks the
        // account is the selected tracker, and clicks the categories tab. Any failed step returns
        // false, so the QVERIFY around the call fails.
        const auto openTools = [&]() -> bool {
            const qsizetype at = grid->devices().indexOf(account);
            if (at < 0 || !h.waitUntil([&] { return grid->grid()->tileAt(int(at)) != nullptr; })) return false;
            if (!h.click(grid->grid()->tileAt(int(at)))) return false;
            management = h.waitForScreen<Management>();
            if (!management || h.data().selectedTracker != account) return false;
            return h.click(
                management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(int(SidebarTab::categories))));
        };
        QVERIFY(openTools());
        QTRY_VERIFY(h.has<QLineEdit>(QStringLiteral("toolsTokenField")));
        // Before the save the account has no uuid, so the test button is absent or hidden.
        QVERIFY(!h.has<QPushButton>(QStringLiteral("toolsTestButton")) ||
                !h.find<QPushButton>(QStringLiteral("toolsTestButton"))->isVisible());
        QVERIFY(h.type(QStringLiteral("toolsTokenField"), QStringLiteral("ab12")));
        QVERIFY(h.click(QStringLiteral("toolsSaveButton")));
        QTRY_COMPARE(h.toastText(), QStringLiteral("Saved successfully"));
        // Only the account entry takes the token. The COM entry of the same IMEI keeps an empty
        // uuid.
        QCOMPARE(account->uuid, QStringLiteral("AB12"));
        QCOMPARE(com->uuid, QString());

        // Going back destroys the management screen, which empties the QPointer, and the grid is
        // the current screen again.
        QVERIFY(h.click(QStringLiteral("managementBackButton")));
        QTRY_VERIFY(management.isNull());
        QCOMPARE(h.current(), static_cast<Screen*>(grid));
        QVERIFY(openTools());
        // The reopened page reads the token from the account device and now offers the test.
        QTRY_COMPARE(h.find<QLineEdit>(QStringLiteral("toolsTokenField"))->text(), QStringLiteral("AB12"));
        QTRY_VERIFY(h.has<QPushButton>(QStringLiteral("toolsTestButton")));
        QTRY_VERIFY(h.find<QPushButton>(QStringLiteral("toolsTestButton"))->isVisible());
        QVERIFY(h.click(QStringLiteral("toolsTestButton")));
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("toolsTachoId"))->text(),
                     QStringLiteral("Manufacturer of Tachograph: VDO"));
        // The test result is stored on the account device only.
        QVERIFY(account->tachoTest && !com->tachoTest);
    }

    void pageGoneDuringSave() {
        Rig r;
        // The folder answer is delayed 300 ms, so the page can be deleted while the save is still
        // in progress.
        r.h.deviceServer()->setRoute("POST", QStringLiteral("/api/folder"),
                                     CannedReply::json("{}").after(std::chrono::milliseconds(300)));
        QVERIFY(r.h.click(QStringLiteral("toolsSaveButton")));
        QTRY_VERIFY(r.h.overlayShown());
        // The page is deleted through its QPointer mid-save. The overlay must then close, and no
        // toast may appear.
        delete r.page.data();
        QTRY_VERIFY(!r.h.overlayShown());
        // The test waits a further 100 ms before checking that no toast was shown.
        QTest::qWait(100);
        QCOMPARE(r.h.toastText(), QString());
    }
};

// QTEST_MAIN creates the QApplication that the widget tests need, and runs every private slot in
// order.
QTEST_MAIN(TestTools)
#include "tst_tools.moc"
