// The backup and restore tab: the dialog's selection rules and its table, a backup written through
// the file dialog masked and plain and read back, the dialog staying open when the scheme is
// missing or the save is cancelled, and the restore's checks, questions, strategies and result
// texts over the real state, in both languages; both flows done with the keys alone through the
// desktop's own file dialogs.

#include "model/Backup.h"
#include "state/Data.h"
#include "DeviceFixture.h"
#include "model/Json.h"
#include "Pixels.h"
#include "ScreenHarness.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/Dialogs.h"
#include "ui/shell/management/Management.h"
#include "ui/tools/backup/BackUpScreen.h"
#include "ui/tools/backup/BackupDialog.h"
#include "ui/tools/backup/BackupRules.h"
#include "RealFileDialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using morvel::testbed::ScreenHarness;

namespace {

// The device's IMEI. A written backup's meta and its suggested file name both carry it.
const QString kImei = QStringLiteral("860000000000076");
// The device's version, also set as its hardware version. In lower case it is the key the device's
// scheme is stored under. Backups whose hw is "kite_hv1" match it; "KITE_HV1", "kite" and
// "aster_hv3" do not.
const QString kVersion = QStringLiteral("kite_hv1 / 2.1.0");

// This lets JSON be written with single quotes inside C++ strings. Every ' becomes ", so no value
// in these texts can hold an apostrophe.
QByteArray jq(const char* text) { return QByteArray(text).replace('\'', '"'); }

// Flattens settings into "id=value" texts, so a failing QCOMPARE prints which setting differs.
QStringList pairs(const SettingsMap& settings) {
    QStringList out;
    for (const auto& [id, value] : settings) out << id + "=" + value;
    return out;
}

// Every field gets a value, so the sensor is complete wherever it is written out. globalId 11 is
// the one the catalogue in Rig names Temperature.
TrackerSensorsPtr sensor(const QString& name, const QString& globalId = QStringLiteral("11")) {
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = globalId;
    s->sensorId = QStringLiteral("0");
    s->viewFunction = s->extNum = s->transformFunction = s->sensorFunction = QStringLiteral("1");
    s->modeFunction = QStringLiteral("3");
    s->ipsName = name;
    s->lowerLimit = s->upperLimit = QStringLiteral("0");
    s->pgn = QStringLiteral("0");
    s->startPos = s->lenth = s->holdTime = s->averaging = QStringLiteral("0");
    s->value = QStringLiteral("0");
    return s;
}

// The sensors differ only by name. The backup selection is keyed by name, so sensors with the same
// name share one flag.
SensorList sensorsNamed(const QStringList& names) {
    SensorList list;
    for (const QString& n : names) list << sensor(n);
    return list;
}

// 0004 and 0020 are in use and allow digits only. 0008 and 0009 sit in group 1 without a use flag.
// They stay out of written backups (saveAndReadBack counts 2 settings) and keep their device
// values through restores (restoreStrategies).
std::shared_ptr<FinalSettings> deviceScheme() {
    auto scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(
        Json::parse(jq("{'settings':{'0004':{'id':'0004','use':true,'group':1,'val_regex':'^[0-9]+$','def_value':'30'},"
                       "'0020':{'id':'0020','use':true,'group':2,'val_regex':'^[0-9]+$'},"
                       "'0008':{'id':'0008','group':1},'0009':{'id':'0009','group':1}}}"))));
    // The name ties the scheme to the device's version. The version "7" comes back as meta.schema
    // in a written backup.
    scheme->name = kVersion;
    scheme->version = QStringLiteral("7");
    return scheme;
}

// The harness with one device of the account open, its scheme and a sensor catalogue loaded.
struct Rig {
    ScreenHarness h;
    TrackerDataPtr device;
    QPointer<BackUpScreen> tab;

    explicit Rig(const QString& language = QStringLiteral("en"), int sensorCount = 3, bool withScheme = true)
        : h({.deviceServer = true, .language = language}) {
        h.data().userInfo.token = QStringLiteral("acct-token");
        h.data().needObfuscate = false;
        device = TrackerData::create({.imei = kImei, .version = kVersion, .source = QStringLiteral("SERVER")});
        device->statuses.hwVer = kVersion;
        // The device's own values. 30 is 0004's default and passes its pattern. 0008 and 0009 must
        // survive a restore untouched, and 0020's 10 is checked in the written file.
        device->settings["0004"] = "30";
        device->settings["0008"] = "device-token";
        device->settings["0009"] = "owner";
        device->settings["0020"] = "10";
        for (int i = 0; i < sensorCount; ++i) device->sensors << sensor(QStringLiteral("T%1").arg(i + 1));
        // This numbers the sensors from 0: sensorNames reads T1#0, T2#1 and so on. Appended
        // sensors from a restore continue from those ids.
        device->updateSensorsID();
        // Stored under the lowercased version, the key the tab looks the scheme up by. A rig
        // without it has no scheme at all.
        if (withScheme) h.data().settingsSchemes.insert(kVersion.toLower(), deviceScheme());
        Sensors entry;
        entry.globalID = 11;
        entry.sensorNameEN = QStringLiteral("Temperature");
        h.data().allSensors << entry;
        h.data().devices().trackers << device;
        // The device is both in the account's list and selected, so the screen pushed next works
        // on it.
        h.data().selectedTracker = device;
        // A QPointer, so a test that deletes the screen sees it as null rather than as a dangling
        // pointer.
        tab = h.push(new BackUpScreen(h.data()));
    }

    QString path(const QString& name) const { return QDir(h.folder()).filePath(name); }
    // The title of the topmost dialog. It is empty when no dialog is open, so waitForDialog can
    // poll it until the expected dialog appears.
    QString dialogTitle() {
        QWidget* top = h.topDialog();
        auto* title = top ? top->findChild<QLabel*>(QStringLiteral("appDialogTitle")) : nullptr;
        return title ? title->text() : QString();
    }
    // The message is read from the label's accessible description, and that is the text every test
    // compares.
    QString dialogMessage() {
        QWidget* top = h.topDialog();
        auto* message = top ? top->findChild<QLabel*>(QStringLiteral("appDialogMessage")) : nullptr;
        return message ? message->accessibleDescription() : QString();
    }
    bool waitForDialog(const QString& title) {
        return h.waitUntil([&] { return dialogTitle() == title; });
    }
    // The dialog is not awaited; the wait holds until its content can be found. A failed QVERIFY
    // here returns only from this helper, though QTest still records the failure.
    void openBackupDialog() {
        (void)showBackUpDialog(tab, h.data(), device);
        QVERIFY(h.waitUntil([&] { return h.has<BackupDialogContent>(QStringLiteral("backupDialogContent")); }));
    }
    BackupDialogContent* content() { return h.find<BackupDialogContent>(QStringLiteral("backupDialogContent")); }
    QPushButton* saveButton() { return h.find<QPushButton>(QStringLiteral("backupSaveButton")); }

    // Writes a backup file for the restore: the current layout by default.
    QString writeFile(const QString& name, const QByteArray& text) {
        const QString p = path(name);
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(text);
        return p;
    }
    QByteArray backupOf(const char* settings, int sensors, const char* hw = "kite_hv1") {
        return backupWith(settings, sensors, hw);
    }
    // Static, so data functions can build files without a Rig. For example,
    // backupWith(kGoodSettings, 2) gives
    // {"meta":{"hw":"kite_hv1","sw":"2.1.0"},"settings":{...},"sensors":[B1, B2]}. Each sensor has
    // globalId 11, sensorId 0 and modeFunction 3. No IMEI or schema is written.
    static QByteArray backupWith(const char* settings, int sensors, const char* hw = "kite_hv1") {
        QByteArray list = "[";
        for (int i = 0; i < sensors; ++i) {
            if (i) list += ",";
            list +=
                jq("{'globalId':11,'sensorId':0,'ipsName':'B") + QByteArray::number(i + 1) + jq("','modeFunction':3}");
        }
        list += "]";
        return jq("{'meta':{'hw':'") + hw + jq("','sw':'2.1.0'},'settings':") + jq(settings) + jq(",'sensors':") +
               list + "}";
    }
    // The desktop's own file dialogs in place of the scripted ones, opening in the harness's folder.
    void useDesktopDialogs() {
        // The preferences were moved into the test's folder in initTestCase, so the remembered
        // folder is stored there. Clearing the seam drops the scripted dialogs, and the desktop's
        // own dialogs open in their place.
        QSettings().setValue(QStringLiteral("fileDialogs/lastFolder"), h.folder());
        Seams::setFileDialogs(nullptr);
    }
    void startRestore(const QString& file) {
        // The answer is queued before the click, because the click is what asks for a file.
        h.files().answerNext(file);
        QVERIFY(h.click(QStringLiteral("backUpRestoreButton")));
    }
    QStringList sensorNames() const {
        QStringList names;
        // Written as "name#id", so a comparison catches a changed order or changed numbering, not
        // only changed names.
        for (const auto& s : device->sensors) names << s->ipsName + "#" + s->sensorId;
        return names;
    }
};

// Sets 0004 to 45 and 0020 to 12, and carries a value for 0008 that a restore must not apply. A
// restore of it counts 2 settings.
const char* kGoodSettings = "{'g_1':[{'id':'0004','value':'45'},{'id':'0008','value':'stolen'}],"
                            "'g_2':[{'id':'0020','value':'12'}]}";

// The control that has the keyboard, when it stands in the topmost dialog of an active window.
QWidget* focusInDialog(ScreenHarness& h) {
    // Gives null unless the harness window is active and the focus lies under the top dialog's
    // parent. That lets QTRY_VERIFY wait for both conditions at once.
    QWidget* focused = QApplication::focusWidget();
    QWidget* top = h.topDialog();
    if (!focused || !top || QApplication::activeWindow() != &h.window()) return nullptr;
    QWidget* barrier = top->parentWidget();
    return barrier && barrier->isAncestorOf(focused) ? focused : nullptr;
}

// Presses the keys of a step ("enter", "escape", "tab", "space", separated by blanks) on the
// control that has the keyboard.
void press(const QString& keys) {
    for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) {
        // Any word other than enter, escape or space is pressed as Tab. Each key goes to whatever
        // has the focus at that moment, so in "tab enter" the Enter lands on the control Tab moved
        // to.
        const Qt::Key k = key == u"enter"    ? Qt::Key_Return
                          : key == u"escape" ? Qt::Key_Escape
                          : key == u"space"  ? Qt::Key_Space
                                             : Qt::Key_Tab;
        QTest::keyClick(QApplication::focusWidget(), k);
    }
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT
    // What the desktop's file dialogs remember goes to preferences of the test's own.
    QTemporaryDir prefs;

private slots:
    void initTestCase() {
        // Redirects user-scope native settings for the rest of the run, before any file dialog
        // reads or writes its remembered state.
        QVERIFY(prefs.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefs.path());
    }

    // ---- the dialog's selection ----

    void selection_data() {
        // Each row gives the sensors' names and the ticked names, then whether settings and
        // sensors are included. It expects the selected count, whether Save is allowed, and the
        // heading's check state.
        QTest::addColumn<QStringList>("sensors");
        QTest::addColumn<QStringList>("selected");  // names mapped to true; the rest to false
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("withSensors");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<int>("heading");  // Qt::CheckState
        const QStringList three{"A", "B", "C"};
        QTest::newRow("all selected") << three << three << true << true << 3 << true << int(Qt::Checked);
        QTest::newRow("some selected") << three << QStringList{"B"} << false << true << 1 << true
                                       << int(Qt::PartiallyChecked);
        // With sensors included, at least one must be selected before saving.
        QTest::newRow("none selected, sensors included")
            << three << QStringList{} << true << true << 0 << false << int(Qt::Unchecked);
        // With sensors left out, an empty selection no longer blocks saving, as long as settings
        // are included.
        QTest::newRow("none selected, sensors left out")
            << three << QStringList{} << true << false << 0 << true << int(Qt::Unchecked);
        // With nothing included there is nothing to save, even though every sensor is ticked.
        QTest::newRow("nothing included") << three << three << false << false << 3 << false << int(Qt::Checked);
        // Ticking "A" ticks both sensors of that name, so 2 of the 3 count, and the heading shows
        // a partial tick.
        QTest::newRow("a shared name counts every sensor") << QStringList{"A", "A", "C"} << QStringList{"A"} << false
                                                           << true << 2 << true << int(Qt::PartiallyChecked);
        QTest::newRow("no sensors, settings only")
            << QStringList{} << QStringList{} << true << false << 0 << true << int(Qt::Unchecked);
        // A device without sensors cannot save while sensors are still included.
        QTest::newRow("no sensors but sensors included")
            << QStringList{} << QStringList{} << false << true << 0 << false << int(Qt::Unchecked);
    }
    void selection() {
        QFETCH(QStringList, sensors);
        QFETCH(QStringList, selected);
        QFETCH(bool, settings);
        QFETCH(bool, withSensors);
        QFETCH(int, count);
        QFETCH(bool, canSave);
        QFETCH(int, heading);
        const SensorList list = sensorsNamed(sensors);
        BackupSelection s = BackupSelection::forSensors(list);
        // Every flag starts off and only the listed names are ticked, so the unlisted names are
        // false rather than absent.
        s.sensorSelection = withEverySensor(list, false);
        for (const QString& n : selected) s.sensorSelection = withSensorSelected(s.sensorSelection, n, true);
        s.saveSettings = settings;
        s.saveSensors = withSensors;
        QCOMPARE(s.selectedSensorsCount(list), count);
        QCOMPARE(s.canSave(list), canSave);
        QCOMPARE(int(headingState(list, s.sensorSelection)), heading);
        // A save already running blocks another, whatever else the selection holds.
        s.isSaving = true;
        QVERIFY(!s.canSave(list));
    }

    void selectionRules() {
        const SensorList list = sensorsNamed({"A", "B"});
        BackupSelection s = BackupSelection::forSensors(list);
        // A fresh selection includes both settings and sensors, with every sensor selected and no
        // save running. With no sensors at all, sensors start out left out.
        QVERIFY(s.saveSettings && s.saveSensors && !s.isSaving);
        QCOMPARE(s.selectedSensorsCount(list), 2);
        QVERIFY(!BackupSelection::forSensors({}).saveSensors);
        // Unticking every row, then sensors off and on, selects every sensor again.
        s.sensorSelection = afterHeadingPress(list, s.sensorSelection);
        QCOMPARE(s.selectedSensorsCount(list), 0);
        s.includeSensors(false, list);
        s.includeSensors(true, list);
        QCOMPARE(s.selectedSensorsCount(list), 2);
        // With something selected, sensors off and on keep the choice.
        s.sensorSelection = withSensorSelected(s.sensorSelection, "A", false);
        s.includeSensors(false, list);
        s.includeSensors(true, list);
        QCOMPARE(s.selectedSensorsCount(list), 1);
        // The heading selects every sensor unless all are selected.
        QCOMPARE(afterHeadingPress(list, s.sensorSelection), withEverySensor(list, true));
        // From all selected, the heading clears every flag.
        QCOMPARE(afterHeadingPress(list, withEverySensor(list, true)), withEverySensor(list, false));
    }

    void extension_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("path");
        // The extension is appended unless the name already ends in a dot and that extension,
        // compared without case. Another extension, the bare letters, or a trailing dot all still
        // get it, the last giving two dots.
        QTest::newRow("no extension") << "/tmp/a"
                                      << "json"
                                      << "/tmp/a.json";
        QTest::newRow("another extension kept") << "/tmp/a.txt"
                                                << "bin"
                                                << "/tmp/a.txt.bin";
        QTest::newRow("own extension in capitals") << "/tmp/a.BIN"
                                                   << "bin"
                                                   << "/tmp/a.BIN";
        QTest::newRow("ends in the letters only") << "/tmp/abin"
                                                  << "bin"
                                                  << "/tmp/abin.bin";
        QTest::newRow("trailing dot") << "/tmp/a."
                                      << "json"
                                      << "/tmp/a..json";
    }
    void extension() {
        QFETCH(QString, chosen);
        QFETCH(QString, extension);
        QFETCH(QString, path);
        QCOMPARE(withBackupExtension(chosen, extension), path);
    }

    void parsedChecks_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("hw");  // "-" for none
        QTest::addColumn<int>("settings");
        QTest::addColumn<int>("sensors");
        QTest::addColumn<int>("check");
        // The checks read as the rows show. A parse error is corrupted, whatever else. A file with
        // no hardware is unrecognised, even with counts. Neither settings nor sensors means
        // corrupted. Otherwise the hardware must equal "kite_hv1" exactly, letter case included,
        // or the versions mismatch.
        QTest::newRow("readable, same hardware") << false << "kite_hv1" << 3 << 0 << int(RestoreCheck::proceed);
        QTest::newRow("sensors only") << false << "kite_hv1" << 0 << 2 << int(RestoreCheck::proceed);
        QTest::newRow("unreadable") << true << "-" << 0 << 0 << int(RestoreCheck::corrupted);
        QTest::newRow("no hardware") << false << "-" << 3 << 2 << int(RestoreCheck::unrecognized);
        QTest::newRow("nothing to restore") << false << "kite_hv1" << 0 << 0 << int(RestoreCheck::corrupted);
        QTest::newRow("other hardware") << false << "aster_hv3" << 3 << 2 << int(RestoreCheck::versionMismatch);
        QTest::newRow("other letter case") << false << "KITE_HV1" << 3 << 2 << int(RestoreCheck::versionMismatch);
        QTest::newRow("a prefix of the hardware") << false << "kite" << 3 << 2 << int(RestoreCheck::versionMismatch);
        QTest::newRow("empty hardware") << false << "" << 3 << 2 << int(RestoreCheck::versionMismatch);
    }
    void parsedChecks() {
        QFETCH(bool, error);
        QFETCH(QString, hw);
        QFETCH(int, settings);
        QFETCH(int, sensors);
        QFETCH(int, check);
        ParsedBackupResult parsed;
        // Exactly one of the error and the data is set, as a parsed file would have it.
        if (error)
            parsed.error = QStringLiteral("bad");
        else
            parsed.data = Json::object();
        // "-" leaves hw unset. "" sets it to an empty text, which counts as another hardware
        // rather than as none.
        if (hw != "-") parsed.hw = hw;
        parsed.settingsCount = settings;
        parsed.sensorsCount = sensors;
        QCOMPARE(int(checkParsedBackup(parsed, kVersion)), check);
    }

    // The append-or-replace question comes only when both counts are non-zero.
    void strategyQuestion() {
        QVERIFY(asksSensorStrategy(1, 1));
        QVERIFY(!asksSensorStrategy(0, 4));
        QVERIFY(!asksSensorStrategy(3, 0));
    }

    void tableModel() {
        QHash<QString, bool> received;
        int changes = 0;
        // Three rows over two names. The callback receives the whole name-to-flag map after each
        // change, and the counter records how many changes were sent.
        SensorSelectionModel model(sensorsNamed({"A", "B", "A"}), [&](QHash<QString, bool> s) {
            received = std::move(s);
            ++changes;
        });
        // The tester checks the model's signals and data against Qt's model rules during every
        // change below, and reports a breach as a QtTest failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSelection({{"A", true}, {"B", false}});
        QCOMPARE(model.rowCount(), 3);
        // The id column shows the row's number counted from 1, so row 2 reads "3".
        QCOMPARE(model.index(2, SensorSelectionModel::idColumn).data().toString(), QStringLiteral("3"));
        QCOMPARE(model.index(2, SensorSelectionModel::nameColumn).data().toString(), QStringLiteral("A"));
        // Row 2 is the second "A", ticked through the shared "A" flag.
        QCOMPARE(model.index(2, SensorSelectionModel::selectColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.index(1, SensorSelectionModel::selectColumn).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Unchecked));
        model.toggleRow(0);  // the first "A": the shared flag goes off
        QCOMPARE(changes, 1);
        // The map after the toggle holds both names. "B" was already false and stays so.
        QCOMPARE(received, (QHash<QString, bool>{{"A", false}, {"B", false}}));
        // A row outside the three changes nothing and sends no callback.
        model.toggleRow(7);
        QCOMPARE(changes, 1);
    }

    // ---- the dialog ----

    void dialogWithoutSensors() {
        // A rig whose device has no sensors.
        Rig rig(QStringLiteral("en"), 0);
        rig.openBackupDialog();
        auto* sensors = rig.h.find<QCheckBox>(QStringLiteral("backupIncludeSensors"));
        QVERIFY(sensors);
        // With no sensors, the sensors box is unticked and locked, and no table is built.
        QVERIFY(!sensors->isChecked());
        QVERIFY(!sensors->isEnabled());
        QVERIFY(!rig.h.has<SensorSelectionTable>(QStringLiteral("backupSensorTable")));
        QVERIFY(rig.saveButton()->isEnabled());
        // Unticking settings leaves nothing to include, so Save turns off.
        QVERIFY(rig.h.click(QStringLiteral("backupIncludeSettings")));
        QVERIFY(!rig.saveButton()->isEnabled());
        // Cancel closes it with nothing written.
        QVERIFY(rig.h.click(QStringLiteral("backupCancelButton")));
        QTRY_COMPARE(rig.h.dialogCount(), 0);
        // No file dialog was asked for.
        QCOMPARE(rig.h.files().requests().size(), 0);
    }

    // The heading row lines up with the rows under it: the heading's check box over the rows'
    // boxes, and the column titles where the cells' texts start (found in the grabbed table).
    void tableHeadingLinesUpWithRows() {
        Rig rig;
        rig.openBackupDialog();
        auto* table = rig.h.find<SensorSelectionTable>(QStringLiteral("backupSensorTable"));
        QVERIFY(table);
        QTRY_VERIFY(table->isVisible());
        QTableView* view = table->view();
        QHeaderView* heading = view->horizontalHeader();
        // The table is grabbed once, and every rectangle below is mapped into the grab's
        // coordinates.
        const QImage drawn = table->grab().toImage();
        const QColor primary = AppTheme::current().scheme.primary;
        // The heading's band in the table, and the first row's band across the same span, so each
        // column is scanned over the same x range in both.
        const QRect headingBand(heading->mapTo(table, QPoint()), heading->size());
        const QRect firstRow = view->visualRect(table->model()->index(0, 0));
        const int rowTop = view->viewport()->mapTo(table, firstRow.topLeft()).y();
        const QRect rowBand(headingBand.left(), rowTop, headingBand.width(), firstRow.height());
        // The leftmost x in the band's stretch of a column where the test holds, or -1.
        const auto leftmost = [&](const QRect& band, int column, auto test) {
            // Each column is scanned from its left edge rightward. Two pixels at the band's top
            // and bottom are skipped, so its borders never count as fill or ink.
            const int left = heading->sectionViewportPosition(column) + headingBand.left();
            for (int x = left; x < left + heading->sectionSize(column); ++x)
                for (int y = band.top() + 2; y < band.bottom() - 1; ++y)
                    if (test(drawn.pixelColor(x, y))) return x;
            return -1;
        };
        // A pixel counts as box fill when its three channels together differ from the theme's
        // primary colour by under 40.
        const auto boxFill = [&](const QColor& c) {
            return std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                       std::abs(c.blue() - primary.blue()) <
                   40;
        };
        // A pixel counts as text ink when it is darker than grey 110.
        const auto ink = [](const QColor& c) { return qGray(c.rgb()) < 110; };
        const int headingBox = leftmost(headingBand, SensorSelectionModel::selectColumn, boxFill);
        const int rowBox = leftmost(rowBand, SensorSelectionModel::selectColumn, boxFill);
        QVERIFY(headingBox >= 0 && rowBox >= 0);
        // The boxes may be one pixel apart from rounding, but no more.
        QVERIFY2(std::abs(headingBox - rowBox) <= 1,
                 qPrintable(QStringLiteral("heading box at %1, rows' boxes at %2").arg(headingBox).arg(rowBox)));
        for (int column : {int(SensorSelectionModel::idColumn), int(SensorSelectionModel::nameColumn)}) {
            const int title = leftmost(headingBand, column, ink), text = leftmost(rowBand, column, ink);
            QVERIFY(title >= 0 && text >= 0);
            // "ID" and "1", "NAME" and a sensor name start with upright strokes: their left edges meet.
            QVERIFY2(std::abs(title - text) <= 1,
                     qPrintable(QStringLiteral("column %1: title at %2, text at %3").arg(column).arg(title).arg(text)));
        }
    }

    // The dialog scrolls in one place: a window too low for the card scrolls the card, with the
    // table laid out whole in it, so that the sensors' rows fill the card's height rather than
    // scrolling in a box of their own beside the card's bar. A card that fits keeps the table at
    // most 180 high, scrolling under its heading.
    void oneScrollAreaWithRoomForTheRows_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("sensors");
        QTest::addColumn<int>("rowsSeen");
        // At the smallest window the card scrolls with the table laid out whole in it, so 5 rows
        // show even with 30 sensors.
        QTest::newRow("smallest window, 5 sensors") << AppWindow::kMinimumSize << 5 << 5;
        QTest::newRow("smallest window, 30 sensors") << AppWindow::kMinimumSize << 30 << 5;
        // At the first size the card fits, and the table, kept to its maximum height, shows at
        // least 3 of its 5 rows.
        QTest::newRow("first size, 5 sensors") << AppWindow::kInitialSize << 5 << 3;
        QTest::newRow("first size, 2 sensors") << AppWindow::kInitialSize << 2 << 2;
    }
    void oneScrollAreaWithRoomForTheRows() {
        QFETCH(QSize, window);
        QFETCH(int, sensors);
        QFETCH(int, rowsSeen);
        Rig rig(QStringLiteral("en"), sensors);
        rig.h.window().resize(window);
        rig.openBackupDialog();
        auto* table = rig.h.find<SensorSelectionTable>(QStringLiteral("backupSensorTable"));
        QVERIFY(table);
        QTRY_VERIFY(table->isVisible());
        auto* card = rig.h.find<QScrollArea>(QStringLiteral("appDialogScroll"));
        QVERIFY(card);
        // A short wait lets the layout settle before the scroll bars are read.
        rig.h.wait(std::chrono::milliseconds(50));
        // A scroll bar counts only when it is shown and has room to move.
        const auto scrolls = [](QAbstractScrollArea* area) {
            return area->verticalScrollBar()->isVisible() && area->verticalScrollBar()->maximum() > 0;
        };
        const bool cut = scrolls(card);
        // Only the smallest window makes the card scroll.
        QCOMPARE(cut, window == AppWindow::kMinimumSize);
        QVERIFY2(!(cut && scrolls(table->view())), "two scroll bars side by side");
        // The table's top at the top of the card's view, as a user scrolls to it.
        card->verticalScrollBar()->setValue(table->mapTo(card->widget(), QPoint(0, 0)).y());
        rig.h.wait(std::chrono::milliseconds(50));
        QWidget& win = rig.h.window();
        const QImage shot = win.grab().toImage();
        const QRect cardView(card->viewport()->mapTo(&win, QPoint(0, 0)), card->viewport()->size());
        const QRect rowsView(table->view()->viewport()->mapTo(&win, QPoint(0, 0)), table->view()->viewport()->size());
        int seen = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QRect cell = table->view()
                                   ->visualRect(table->model()->index(row, SensorSelectionModel::nameColumn))
                                   .translated(table->view()->viewport()->mapTo(&win, QPoint(0, 0)));
            // A row counts only when its name cell lies wholly inside both the card's view and the
            // table's own view.
            if (!cardView.contains(cell) || !rowsView.contains(cell)) continue;
            // Its name drawn in the cell.
            const QColor background = shot.pixelColor(cell.topLeft() + QPoint(2, 2));
            if (!testbed::inkExtent(shot, cell.adjusted(2, 2, -2, -3), background, 120).isEmpty()) ++seen;
        }
        QVERIFY2(seen >= rowsSeen, qPrintable(QStringLiteral("%1 rows seen").arg(seen)));
        // When the card does not scroll, the table keeps to its maximum height and scrolls under
        // its heading.
        if (!cut) QVERIFY(table->height() <= SensorSelectionTable::kMaxHeight);
    }

    void dialogSelection() {
        Rig rig;
        // The selection is keyed by name, so the first and third sensors now share one flag.
        rig.device->sensors[2]->ipsName = QStringLiteral("T1");  // shares a name with the first
        rig.openBackupDialog();
        auto* table = rig.h.find<SensorSelectionTable>(QStringLiteral("backupSensorTable"));
        QVERIFY(table);
        QVERIFY(table->isVisible());
        QVERIFY(table->height() <= SensorSelectionTable::kMaxHeight);
        auto* count = rig.h.find<QLabel>(QStringLiteral("backupSelectedCount"));
        QCOMPARE(count->text(), QStringLiteral("Selected: 3 of 3"));
        QCOMPARE(table->headingBox()->checkState(), Qt::Checked);

        // A click on the second row unticks it.
        QTableView* view = table->view();
        const QRect second = view->visualRect(table->model()->index(1, SensorSelectionModel::nameColumn));
        // A click on the name cell of row 1, T2, toggles that row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
        QTRY_COMPARE(count->text(), QStringLiteral("Selected: 2 of 3"));
        QCOMPARE(table->headingBox()->checkState(), Qt::PartiallyChecked);

        // The heading selects all, then none.
        QVERIFY(rig.h.click(table->headingBox()));
        QTRY_COMPARE(count->text(), QStringLiteral("Selected: 3 of 3"));
        // From all selected, the heading clears every flag. The count then gives way to the "No
        // sensors selected" label, and Save turns off.
        QVERIFY(rig.h.click(table->headingBox()));
        QTRY_VERIFY(rig.h.find<QLabel>(QStringLiteral("backupNoSensors"))->isVisible());
        QCOMPARE(rig.h.find<QLabel>(QStringLiteral("backupNoSensors"))->text(), QStringLiteral("No sensors selected"));
        QVERIFY(!count->isVisible());
        QVERIFY(!rig.saveButton()->isEnabled());

        // Sensors off: the table goes and Save is back; on again: every sensor is selected.
        QVERIFY(rig.h.click(QStringLiteral("backupIncludeSensors")));
        QVERIFY(!table->isVisible());
        QVERIFY(rig.saveButton()->isEnabled());
        QVERIFY(rig.h.click(QStringLiteral("backupIncludeSensors")));
        QTRY_VERIFY(table->isVisible());
        // Sensors were switched off with none selected, so switching them on selects every sensor
        // again, as selectionRules checks.
        QCOMPARE(count->text(), QStringLiteral("Selected: 3 of 3"));

        // A click outside does not close it.
        QTest::mouseClick(rig.h.topDialog(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(rig.h.dialogCount(), 1);
    }

    void saveAndReadBack_data() {
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        // Plain files get "json" and masked files get "bin". The extension is appended only when
        // the chosen name lacks it.
        QTest::newRow("plain, extension appended") << false << "out"
                                                   << "out.json";
        QTest::newRow("masked, extension kept") << true << "out.BIN"
                                                << "out.BIN";
    }
    void saveAndReadBack() {
        QFETCH(bool, masked);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        Rig rig;
        rig.h.data().needObfuscate = masked;
        rig.openBackupDialog();
        // Only the first and third sensors go into the backup.
        auto* table = rig.h.find<SensorSelectionTable>(QStringLiteral("backupSensorTable"));
        // Unticking row 1 (T2) leaves T1 and T3, so the file holds two sensors with T3 second.
        table->model()->toggleRow(1);
        rig.h.files().answerNext(rig.path(chosen));
        QVERIFY(rig.h.click(rig.saveButton()));
        QTRY_COMPARE(rig.h.dialogCount(), 0);
        QTRY_COMPARE(rig.h.toastText(), QStringLiteral("You have successfully made a backup."));

        const QList<FileDialogRequest> asked = rig.h.files().requests();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].kind == FileDialogRequest::Kind::save);
        QCOMPARE(asked[0].title, QStringLiteral("Back-UP"));
        const QString extension = masked ? QStringLiteral("bin") : QStringLiteral("json");
        QCOMPARE(asked[0].extensions, QStringList{extension});
        // The suggested name is "export_", then the IMEI, the date and the time in dashed digits
        // joined by an underscore, then the extension.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^export_%1_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.%2$").arg(kImei, extension))
                     .match(asked[0].suggestedName)
                     .hasMatch(),
                 qPrintable(asked[0].suggestedName));

        QFile file(rig.path(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.startsWith("{"), !masked);
        const QString text =
            masked ? rig.h.data().exportObfuscation.decode(bytes).value_or(QString()) : QString::fromUtf8(bytes);
        const Json doc = Json::parse(text.toStdString());
        QCOMPARE(doc["meta"]["imei"].get<std::string>(), kImei.toStdString());
        // "7" is the scheme's version from deviceScheme.
        QCOMPARE(doc["meta"]["schema"].get<std::string>(), std::string("7"));
        QCOMPARE(doc["sensors"].size(), std::size_t(2));
        QCOMPARE(doc["sensors"][1]["ipsName"].get<std::string>(), std::string("T3"));
        // 0020 is written under g_2, its group in the scheme, with the device's value of 10.
        QCOMPARE(doc["settings"]["g_2"][0]["value"].get<std::string>(), std::string("10"));

        // The written file is read back through the restore's own parser. It parses without error,
        // finds kite_hv1, and counts 2 settings and 2 sensors.
        const ParsedBackupResult parsed =
            QCoro::waitFor(BackupRestoreService::parseBackupFile(rig.path(written), rig.h.data().backupHost()));
        QVERIFY(!parsed.error);
        QCOMPARE(parsed.hw.value_or(QString()), QStringLiteral("kite_hv1"));
        QCOMPARE(parsed.settingsCount, 2);  // 0004 and 0020; never 0008 or 0009
        QCOMPARE(parsed.sensorsCount, 2);
    }

    void saveCancelledOrWithoutScheme() {
        // A rig whose device has one sensor.
        Rig rig(QStringLiteral("en"), 1);
        rig.openBackupDialog();
        // No answer means the save dialog was cancelled. The backup dialog stays open and Save
        // turns back on.
        rig.h.files().answerNext(std::nullopt);
        QVERIFY(rig.h.click(rig.saveButton()));
        QTRY_VERIFY(rig.saveButton()->isEnabled());
        QCOMPARE(rig.h.dialogCount(), 1);
        QCOMPARE(rig.h.files().requests().size(), 1);

        // No scheme for the version, and none to download: the dialog stays, nothing is asked.
        rig.h.data().settingsSchemes.clear();
        rig.h.data().schemeSecondLength = std::chrono::milliseconds(20);
        QVERIFY(rig.h.click(rig.saveButton()));
        QTRY_COMPARE(rig.h.toastText(), QStringLiteral("Cannot create a backup: device settings model is unavailable.\n"
                                                       "Please ensure the device is connected and data is loaded."));
        QTRY_VERIFY(rig.saveButton()->isEnabled());
        QCOMPARE(rig.h.dialogCount(), 1);
        QCOMPARE(rig.h.files().requests().size(), 1);
    }

    void backupRefusedWhenInvalid() {
        Rig rig;
        // "ten" fails 0020's digits-only pattern, so the tab's Backup button opens the error
        // dialog and no backup dialog.
        rig.device->settings["0020"] = "ten";  // fails its pattern
        QVERIFY(rig.h.click(QStringLiteral("backUpBackupButton")));
        QVERIFY(rig.waitForDialog(QStringLiteral("Error")));
        QCOMPARE(rig.dialogMessage(), QStringLiteral("Settings or sensors are invalid.\nRecheck please"));
        QVERIFY(!rig.h.has<BackupDialogContent>(QStringLiteral("backupDialogContent")));
    }

    // ---- restoring ----

    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString corrupt = "This backup is incomplete or has been corrupted";
        const QString corruptUk = AppLocalizations::forLanguage("uk").backupCorrupted();
        const QString unknown = "Cannot recognize the backup file format.\nPlease select a valid backup file.";
        // The JSON is cut off and cannot be parsed.
        QTest::newRow("not JSON") << QByteArray("{\"meta\":") << "a.json"
                                  << "en"
                                  << "Error" << corrupt;
        QTest::newRow("not JSON, Ukrainian") << QByteArray("{\"meta\":") << "a.json"
                                             << "uk" << AppLocalizations::forLanguage("uk").errorTitle() << corruptUk;
        // Plain text saved under a .bin name is reported as corrupted.
        QTest::newRow("wrong mask") << QByteArray("plain text") << "a.bin"
                                    << "en"
                                    << "Error" << corrupt;
        // A readable file whose meta has no hw gets the unrecognised-format message.
        QTest::newRow("no hardware") << jq("{'meta':{},'settings':{'g_1':[{'id':'0004','value':'1'}]}}") << "a.json"
                                     << "en"
                                     << "Error" << unknown;
        // The file holds only 0008, which a restore leaves out, and an empty sensor list. That
        // leaves nothing to restore, so the file reads as corrupted.
        QTest::newRow("nothing but the token settings")
            << jq("{'meta':{'hw':'kite_hv1'},'settings':{'g_1':[{'id':'0008','value':'1'}]},'sensors':[]}") << "a.json"
            << "en"
            << "Error" << corrupt;
        // The message names the file's hardware without its " / 2.0", beside the device's full
        // version.
        QTest::newRow("other hardware")
            << jq("{'meta':{'hw':'aster_hv3 / 2.0'},'settings':{'g_1':[{'id':'0004','value':'1'}]}}") << "a.json"
            << "en"
            << "Version Mismatch"
            << "The backup was created for device version \"aster_hv3\", but the current device is version \"" +
                   kVersion + "\".";
    }
    void refusedFiles() {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Rig rig(language);
        const SettingsMap before = rig.device->settings;
        const QStringList sensorsBefore = rig.sensorNames();
        rig.startRestore(rig.writeFile(name, text));
        QVERIFY(rig.waitForDialog(title));
        QCOMPARE(rig.dialogMessage(), message);
        // Whatever closes it, nothing is applied.
        QVERIFY(rig.h.keyOnFocus(Qt::Key_Escape));
        QTRY_COMPARE(rig.h.dialogCount(), 0);
        // The second count after the wait shows that no later dialog follows the one that was
        // closed.
        ScreenHarness::wait(std::chrono::milliseconds(50));
        QCOMPARE(rig.h.dialogCount(), 0);
        QCOMPARE(pairs(rig.device->settings), pairs(before));
        QCOMPARE(rig.sensorNames(), sensorsBefore);
        // The open dialog offers both "json" and "bin".
        QCOMPARE(rig.h.files().requests().value(0).extensions, (QStringList{"json", "bin"}));
    }

    void restoreStrategies_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("deviceSensors");
        QTest::addColumn<QString>("answer");  // the conflict dialog's button, "" when not asked
        QTest::addColumn<QStringList>("sensors");
        QTest::addColumn<QString>("conflict");
        QTest::addColumn<QString>("summary");
        // The file brings 2 settings (0004 and 0020, with 0008 left out) and 2 sensors.
        const QString en = "Successfully restored:\n• Settings: 2\n• Sensors: 2";
        const QString uk = "Успішно відновлено:\n• Налаштування: 2\n• Датчики: 2";
        // The sensor word follows the count. English uses the singular only for 1. Ukrainian uses
        // "сенсор" for 1 and 21, "сенсори" for 2 and "сенсорів" for 5.
        const QString enAsk = "This device already has %1 configured %2. Do you want to append the backup sensors (2) "
                              "or replace the existing ones?";
        const QString ukAsk = "На цьому пристрої вже налаштовано %1 %2. Бажаєте додати до них нові (2) чи повністю їх "
                              "замінити?";
        // Appending keeps T1..Tn with ids 0..n-1, and B1 and B2 take the next two ids; for
        // example, names(1, true) gives T1#0, B1#1, B2#2. Replacing leaves only B1#0 and B2#1.
        const auto names = [](int device, bool append) {
            QStringList out;
            int id = 0;
            if (append)
                for (int i = 0; i < device; ++i) out << QStringLiteral("T%1#%2").arg(i + 1).arg(id++);
            out << QStringLiteral("B1#%1").arg(id) << QStringLiteral("B2#%1").arg(id + 1);
            return out;
        };
        QTest::newRow("append to 1") << "en" << 1 << "restoreConflictAppend" << names(1, true)
                                     << enAsk.arg(1).arg("sensor") << en;
        QTest::newRow("replace 2") << "en" << 2 << "restoreConflictReplace" << names(2, false)
                                   << enAsk.arg(2).arg("sensors") << en;
        QTest::newRow("append to 5") << "en" << 5 << "restoreConflictAppend" << names(5, true)
                                     << enAsk.arg(5).arg("sensors") << en;
        QTest::newRow("append to 21") << "en" << 21 << "restoreConflictAppend" << names(21, true)
                                      << enAsk.arg(21).arg("sensors") << en;
        QTest::newRow("uk append to 1") << "uk" << 1 << "restoreConflictAppend" << names(1, true)
                                        << ukAsk.arg(1).arg("сенсор") << uk;
        QTest::newRow("uk replace 2") << "uk" << 2 << "restoreConflictReplace" << names(2, false)
                                      << ukAsk.arg(2).arg("сенсори") << uk;
        QTest::newRow("uk append to 5") << "uk" << 5 << "restoreConflictAppend" << names(5, true)
                                        << ukAsk.arg(5).arg("сенсорів") << uk;
        QTest::newRow("uk replace 21") << "uk" << 21 << "restoreConflictReplace" << names(21, false)
                                       << ukAsk.arg(21).arg("сенсор") << uk;
        // A device with no sensors is never asked, and the file's sensors take ids 0 and 1.
        QTest::newRow("device without sensors: not asked") << "en" << 0 << "" << names(0, false) << "" << en;
    }
    void restoreStrategies() {
        QFETCH(QString, language);
        QFETCH(int, deviceSensors);
        QFETCH(QString, answer);
        QFETCH(QStringList, sensors);
        QFETCH(QString, conflict);
        QFETCH(QString, summary);
        Rig rig(language, deviceSensors);
        const auto& t = AppLocalizations::forLanguage(language);
        rig.startRestore(rig.writeFile("b.json", rig.backupOf(kGoodSettings, 2)));
        QVERIFY(rig.waitForDialog(t.confirmRestoreTitle()));
        // The confirmation carries the file's counts: 2 settings and 2 sensors.
        QCOMPARE(rig.dialogMessage(), t.restoreConfirmMessage(2, 2));
        QVERIFY(rig.h.click(QStringLiteral("restoreConfirmContinue")));
        if (!answer.isEmpty()) {
            QVERIFY(rig.waitForDialog(t.sensorsConflictTitle()));
            QCOMPARE(rig.dialogMessage(), conflict);
            QVERIFY(rig.h.click(answer));
        }
        QVERIFY(rig.waitForDialog(t.restoreCompleteTitle()));
        QCOMPARE(rig.dialogMessage(), summary);
        QCOMPARE(rig.sensorNames(), sensors);
        // 0004 and 0020 take the file's values. 0008 keeps "device-token" even though the file
        // carries another value, and 0009 keeps "owner".
        QCOMPARE(rig.device->settings.at("0004"), QStringLiteral("45"));
        QCOMPARE(rig.device->settings.at("0020"), QStringLiteral("12"));
        QCOMPARE(rig.device->settings.at("0008"), QStringLiteral("device-token"));
        QCOMPARE(rig.device->settings.at("0009"), QStringLiteral("owner"));
        QVERIFY(rig.h.click(QStringLiteral("restoreSuccessOk")));
        QTRY_COMPARE(rig.h.dialogCount(), 0);
    }

    void restoreSummaryCounts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        // Eight rows: each count in each language.
        for (const char* language : {"en", "uk"})
            for (int count : {1, 2, 5, 21})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(language).arg(count))) << language << count;
    }
    // The confirmation shows the file's counts and the summary the restore's, in both languages.
    void restoreSummaryCounts() {
        QFETCH(QString, language);
        QFETCH(int, count);
        // The device has no sensors, so no conflict question comes between the two dialogs.
        Rig rig(language, 0);
        const auto& t = AppLocalizations::forLanguage(language);
        rig.startRestore(rig.writeFile("c.json", rig.backupOf("{'g_1':[{'id':'0004','value':'5'}]}", count)));
        QVERIFY(rig.waitForDialog(t.confirmRestoreTitle()));
        const QString confirm = rig.dialogMessage();
        // The confirmation lists 1 setting, then the sensor count followed by a blank line.
        QVERIFY2(confirm.contains(QStringLiteral(": 1\n")) && confirm.contains(QStringLiteral(": %1\n\n").arg(count)),
                 qPrintable(confirm));
        QVERIFY(rig.h.click(QStringLiteral("restoreConfirmContinue")));
        QVERIFY(rig.waitForDialog(t.restoreCompleteTitle()));
        QCOMPARE(rig.dialogMessage(), t.restoreSummary(1, count));
        // The summary ends with the number of sensors restored.
        QVERIFY(rig.dialogMessage().endsWith(QStringLiteral(": %1").arg(count)));
        QCOMPARE(int(rig.device->sensors.size()), count);
    }

    // A backup whose sensor list is empty keeps the device's sensors: both dialogs say so, in
    // both languages, and the device's sensors are those it had.
    void backupWithoutSensorsKeepsTheDevicesAndSaysSo_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("uk") << "uk";
    }
    void backupWithoutSensorsKeepsTheDevicesAndSaysSo() {
        QFETCH(QString, language);
        Rig rig(language, 3);
        const QStringList before = rig.sensorNames();
        const auto& t = AppLocalizations::forLanguage(language);
        // The file has one setting and an empty sensor list.
        rig.startRestore(rig.writeFile("d.json", rig.backupOf("{'g_1':[{'id':'0004','value':'5'}]}", 0)));
        QVERIFY(rig.waitForDialog(t.confirmRestoreTitle()));
        QCOMPARE(rig.dialogMessage(), t.restoreConfirmKeepsSensors(1));
        QVERIFY(rig.h.click(QStringLiteral("restoreConfirmContinue")));
        QVERIFY(rig.waitForDialog(t.restoreCompleteTitle()));
        QCOMPARE(rig.dialogMessage(), t.restoreSummarySensorsKept(1));
        QCOMPARE(rig.sensorNames(), before);
        // The setting is still applied while the sensors stay.
        QCOMPARE(rig.device->settings.at("0004"), QStringLiteral("5"));
    }

    void cancelledRestores_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("open dialog cancelled") << "";
        QTest::newRow("confirmation cancelled") << "restoreConfirmCancel";
        QTest::newRow("confirmation dismissed by Escape") << "escape";
        QTest::newRow("conflict cancelled after Continue") << "restoreConflictCancel";
        QTest::newRow("conflict dismissed outside") << "outside";
    }
    void cancelledRestores() {
        QFETCH(QString, step);
        Rig rig;
        const SettingsMap before = rig.device->settings;
        const QStringList sensorsBefore = rig.sensorNames();
        // The open dialog is cancelled, so nothing follows it.
        if (step.isEmpty()) {
            rig.h.files().answerNext(std::nullopt);
            QVERIFY(rig.h.click(QStringLiteral("backUpRestoreButton")));
        } else {
            rig.startRestore(rig.writeFile("d.json", rig.backupOf(kGoodSettings, 2)));
            QVERIFY(rig.waitForDialog(QStringLiteral("Confirm Restore")));
            if (step == "restoreConfirmCancel") {
                QVERIFY(rig.h.click(step));
            } else if (step == "escape") {
                QVERIFY(rig.h.keyOnFocus(Qt::Key_Escape));
            } else {
                QVERIFY(rig.h.click(QStringLiteral("restoreConfirmContinue")));
                QVERIFY(rig.waitForDialog(QStringLiteral("Sensors Conflict")));
                // A click at the dialog's corner dismisses the conflict question, unlike the
                // backup dialog, which stays open on such a click.
                if (step == "outside")
                    QTest::mouseClick(rig.h.topDialog(), Qt::LeftButton, {}, QPoint(3, 3));
                else
                    QVERIFY(rig.h.click(step));
            }
        }
        QTRY_COMPARE(rig.h.dialogCount(), 0);
        ScreenHarness::wait(std::chrono::milliseconds(50));
        QCOMPARE(rig.h.dialogCount(), 0);
        // Every path, even one that went past Continue, leaves the settings and sensors as they
        // were.
        QCOMPARE(pairs(rig.device->settings), pairs(before));
        QCOMPARE(rig.sensorNames(), sensorsBefore);
    }

    // A value the device's own scheme refuses keeps the device's value; a line break in any value
    // refuses the whole restore with its error, and nothing changes.
    void restoreAgainstTheDeviceScheme() {
        Rig rig(QStringLiteral("en"), 0);
        // "4x" fails the device's digits-only pattern for 0004. The file's own empty val_regex
        // does not replace that pattern, so 30 stays. 0099, unknown to the scheme, is not added,
        // while 0020's 12 is applied.
        rig.startRestore(rig.writeFile(
            "e.json", rig.backupOf("{'g_1':[{'id':'0004','value':'4x','val_regex':''},{'id':'0099','value':'1'}],"
                                   "'g_2':[{'id':'0020','value':'12'}]}",
                                   0)));
        QVERIFY(rig.waitForDialog(QStringLiteral("Confirm Restore")));
        QVERIFY(rig.h.click(QStringLiteral("restoreConfirmContinue")));
        QVERIFY(rig.waitForDialog(QStringLiteral("Restore Complete")));
        QCOMPARE(rig.device->settings.at("0004"), QStringLiteral("30"));
        QCOMPARE(rig.device->settings.at("0020"), QStringLiteral("12"));
        QVERIFY(!rig.device->settings.contains("0099"));
        QVERIFY(rig.h.click(QStringLiteral("restoreSuccessOk")));
        QTRY_COMPARE(rig.h.dialogCount(), 0);

        const SettingsMap before = rig.device->settings;
        // The \r\n escapes give 0020 a value with a line break. The whole restore is refused with
        // an error naming 0020, and neither 0004's 45 nor the two sensors are applied.
        rig.startRestore(rig.writeFile(
            "f.json",
            rig.backupOf("{'g_1':[{'id':'0004','value':'45'},{'id':'0020','value':'1\\r\\nSENS:delete:0'}]}", 2)));
        QVERIFY(rig.waitForDialog(QStringLiteral("Confirm Restore")));
        QVERIFY(rig.h.click(QStringLiteral("restoreConfirmContinue")));
        QVERIFY(rig.waitForDialog(QStringLiteral("Error")));
        QVERIFY2(rig.dialogMessage().contains(QStringLiteral("0020")), qPrintable(rig.dialogMessage()));
        QCOMPARE(pairs(rig.device->settings), pairs(before));
        QVERIFY(rig.device->sensors.isEmpty());
    }

    void tabGoneDuringRestore() {
        Rig rig;
        const SettingsMap before = rig.device->settings;
        rig.startRestore(rig.writeFile("g.json", rig.backupOf(kGoodSettings, 2)));
        QVERIFY(rig.waitForDialog(QStringLiteral("Confirm Restore")));
        // The screen is deleted while its confirmation is open. The dialogs close and nothing is
        // applied.
        delete rig.tab.data();
        QTRY_COMPARE(rig.h.dialogCount(), 0);
        ScreenHarness::wait(std::chrono::milliseconds(50));
        QCOMPARE(rig.h.dialogCount(), 0);
        QCOMPARE(pairs(rig.device->settings), pairs(before));
    }

    // ---- with the keys alone, through the desktop's file dialogs ----

    // Restore: the Restore button pressed by Space, the desktop's open dialog answered by typing the
    // path and Enter, then each dialog that follows opens with a focused control in the active
    // window and is answered by its keys. steps: the dialog titles in turn, each with its keys. The
    // confirmation opens on Cancel: Enter by habit restores nothing, Tab and Enter go on.
    void restoreByKeys_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sensors");
        const QStringList own{"T1", "T2", "T3"};
        // Built with the static helper, since data functions run without a Rig.
        const QByteArray two = Rig::backupWith(kGoodSettings, 2);
        // Tab moves from Cancel to Continue on the confirmation. The conflict question opens on
        // Keep & Append, so Enter there appends.
        QTest::newRow("Keep & Append by Enter")
            << two
            << QStringList{"Confirm Restore", "tab enter", "Sensors Conflict", "enter", "Restore Complete", "enter"}
            << QStringList{"T1", "T2", "T3", "B1", "B2"};
        QTest::newRow("Replace Existing by Tab and Enter")
            << two << QStringList{"Confirm Restore", "tab enter",        "Sensors Conflict",
                                  "tab enter",       "Restore Complete", "escape"}
            << QStringList{"B1", "B2"};
        QTest::newRow("conflict cancelled by Escape")
            << two << QStringList{"Confirm Restore", "tab enter", "Sensors Conflict", "escape"} << own;
        // Enter on the confirmation presses Cancel, so the device keeps T1 to T3.
        QTest::newRow("confirmation cancelled by Enter") << two << QStringList{"Confirm Restore", "enter"} << own;
        QTest::newRow("corrupted file") << QByteArray("{\"meta\":") << QStringList{"Error", "enter"} << own;
        QTest::newRow("other hardware") << Rig::backupWith(kGoodSettings, 2, "aster_hv3")
                                        << QStringList{"Version Mismatch", "enter"} << own;
    }
    void restoreByKeys() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sensors);
        Rig rig;
        rig.useDesktopDialogs();
        const QString path = rig.writeFile(QStringLiteral("keys.json"), file);
        auto* backup = rig.h.find<QWidget>(QStringLiteral("backUpBackupButton"));
        QTRY_VERIFY(backup->isVisible());
        // The focus starts on Backup, so one Tab must reach Restore.
        backup->setFocus(Qt::OtherFocusReason);
        press(QStringLiteral("tab"));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("backUpRestoreButton"));
        press(QStringLiteral("space"));
        QFileDialog* dialog = testbed::waitForFileDialog();
        QVERIFY(dialog);
        QVERIFY(testbed::answerFileDialogByKeys(dialog, path));
        // The steps are read in pairs: a dialog's title, then the keys that answer it.
        for (qsizetype i = 0; i + 1 < steps.size(); i += 2) {
            QVERIFY2(rig.waitForDialog(steps[i]), qPrintable(steps[i]));
            QTRY_VERIFY2(focusInDialog(rig.h), qPrintable(steps[i]));
            if (steps[i + 1].startsWith(u"tab")) {
                press(QStringLiteral("tab"));
                QWidget* next = focusInDialog(rig.h);
                QVERIFY(next);
                // Tab goes to the next button down or across: Replace Existing after Keep & Append,
                // Continue after Cancel.
                QCOMPARE(next->objectName(), steps[i] == u"Sensors Conflict"
                                                 ? QStringLiteral("restoreConflictReplace")
                                                 : QStringLiteral("restoreConfirmContinue"));
                // mid(4) drops "tab " and presses whatever keys follow.
                press(steps[i + 1].mid(4));
            } else {
                press(steps[i + 1]);
            }
        }
        QTRY_COMPARE(rig.h.dialogCount(), 0);
        QStringList names;
        for (const auto& s : rig.device->sensors) names << s->ipsName;
        QCOMPARE(names, sensors);
        // The keyboard is back on the Restore button.
        QTRY_COMPARE(QApplication::focusWidget(), rig.h.find<QWidget>(QStringLiteral("backUpRestoreButton")));
    }

    // Backup: the dialog opens on Save, Enter saves through the desktop's save dialog answered by
    // keys, and the file is written; Escape in the save dialog keeps the backup dialog open, with
    // the keyboard in it.
    void backupByKeys() {
        Rig rig;
        rig.useDesktopDialogs();
        auto* backup = rig.h.find<QWidget>(QStringLiteral("backUpBackupButton"));
        QTRY_VERIFY(backup->isVisible());
        backup->setFocus(Qt::OtherFocusReason);
        press(QStringLiteral("space"));
        QVERIFY(rig.waitForDialog(QStringLiteral("Backup Settings")));
        QTRY_VERIFY(focusInDialog(rig.h));
        QCOMPARE(focusInDialog(rig.h)->objectName(), QStringLiteral("backupSaveButton"));

        press(QStringLiteral("enter"));
        QFileDialog* dialog = testbed::waitForFileDialog();
        QVERIFY(dialog);
        // Cancelling the desktop dialog leaves the backup dialog open, with Save enabled and
        // focused again.
        testbed::cancelFileDialog(dialog);
        QTRY_VERIFY(!testbed::openFileDialog());
        QTRY_VERIFY(rig.saveButton()->isEnabled());
        QTRY_COMPARE(focusInDialog(rig.h), rig.saveButton());

        press(QStringLiteral("enter"));
        QVERIFY((dialog = testbed::waitForFileDialog()));
        const QString path = rig.path(QStringLiteral("by-keys"));
        // The name is typed with no extension. The backup is plain, so ".json" is appended.
        QVERIFY(testbed::answerFileDialogByKeys(dialog, path));
        QVERIFY(rig.h.waitUntil(
            [&] { return rig.h.toastText() == QStringLiteral("You have successfully made a backup."); }));
        QTRY_COMPARE(rig.h.dialogCount(), 0);
        QVERIFY(QFile::exists(path + QStringLiteral(".json")));
        // After the save the focus returns to the Backup button that opened the dialog.
        QTRY_COMPARE(QApplication::focusWidget(), backup);
    }

    // Every dialog of the tab opens with a focused control: the filled button, or the one Cancel
    // where the dialog has nothing else, or Cancel where the filled button would overwrite the
    // device (the restore's confirmation).
    void dialogsOpenFocused_data() {
        // An index into the switch below, choosing which dialog to open.
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QString>("focused");
        QTest::newRow("backup") << 0 << "backupSaveButton";
        QTest::newRow("version mismatch") << 1 << "restoreMismatchCancel";
        QTest::newRow("confirmation") << 2 << "restoreConfirmCancel";
        QTest::newRow("sensors conflict") << 3 << "restoreConflictAppend";
        QTest::newRow("success") << 4 << "restoreSuccessOk";
    }
    void dialogsOpenFocused() {
        QFETCH(int, dialog);
        QFETCH(QString, focused);
        Rig rig;
        QWidget* tab = rig.tab;
        switch (dialog) {
        case 0:
            (void)showBackUpDialog(tab, rig.h.data(), rig.device);
            break;
        case 1:
            (void)BackUpScreen::showVersionMismatchDialog(tab, QStringLiteral("TR20"), QStringLiteral("TR20 / 2.0.0"));
            break;
        case 2:
            (void)BackUpScreen::showRestoreConfirmDialog(tab, 5, 42);
            break;
        case 3:
            (void)BackUpScreen::showSensorsConflictDialog(tab, 5, 3);
            break;
        default:
            BackUpScreen::showRestoreSuccessDialog(tab, 3, 42);
        }
        QTRY_VERIFY(focusInDialog(rig.h));
        QCOMPARE(focusInDialog(rig.h)->objectName(), focused);
        // The dialog is closed again with no result.
        QVERIFY(AppDialogs::closeTop(tab, std::nullopt));
    }

    // ---- the tab ----

    void buttonsAsDrawn_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("uk") << "uk";
    }
    void buttonsAsDrawn() {
        QFETCH(QString, language);
        Rig rig(language);
        // A fixed window size, so the buttons' sizes and places can be compared in pixels.
        rig.h.window().resize(1000, 700);
        auto* backup = rig.h.find<BackUpBtn>(QStringLiteral("backUpBackupButton"));
        auto* restore = rig.h.find<BackUpBtn>(QStringLiteral("backUpRestoreButton"));
        QTRY_VERIFY(backup->isVisible() && restore->isVisible());
        // The backup button is 180 by 48, and the restore button's left edge lies 430 to the right
        // of it.
        QCOMPARE(backup->size(), QSize(180, 48));
        QCOMPARE(restore->x() - backup->x(), 610 - 180);
        const QImage b = backup->grab().toImage(), r = restore->grab().toImage();
        const auto near = [](QColor a, QColor e) {
            return std::abs(a.red() - e.red()) < 8 && std::abs(a.green() - e.green()) < 8 &&
                   std::abs(a.blue() - e.blue()) < 8;
        };
        // (10, 10) lies in a button's fill, and (90, 0) lies on the middle of its top edge.
        const QPoint inside(10, 10), edge(90, 0);
        QVERIFY(near(b.pixelColor(inside), BackUpBtn::kAccent));
        QVERIFY(near(r.pixelColor(inside), Qt::white));
        QVERIFY(near(r.pixelColor(edge), BackUpBtn::kAccent));
        // The restore label is drawn in the accent colour, the backup label in white.
        int accentInRestore = 0, whiteInBackup = 0;
        // Row 24 is the buttons' middle, and x from 40 to 140 crosses the label.
        for (int x = 40; x < 140; ++x) {
            if (near(r.pixelColor(x, 24), BackUpBtn::kAccent)) ++accentInRestore;
            if (near(b.pixelColor(x, 24), Qt::white)) ++whiteInBackup;
        }
        QVERIFY(accentInRestore > 0);
        QVERIFY(whiteInBackup > 0);
    }

    void managementTab() {
        Rig rig;
        auto* m = rig.h.push(new Management(rig.h.data()));
        m->selectTab(SidebarTab::backup);
        // The tab screen appears through QTRY, and it works on the selected device.
        QTRY_VERIFY(qobject_cast<BackUpScreen*>(m->tabScreen()));
        QCOMPARE(qobject_cast<BackUpScreen*>(m->tabScreen())->device(), rig.device);
    }

    // Every button of the tab and of its dialogs holds its label on one line, in both languages,
    // at the smallest window and the first one: the label's width fits the room inside the
    // button's border and padding.
    void buttonsHoldTheirLabels_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("window");
        for (const char* language : {"en", "uk"}) {
            QTest::addRow("%s minimum", language) << QString::fromLatin1(language) << AppWindow::kMinimumSize;
            QTest::addRow("%s first size", language) << QString::fromLatin1(language) << AppWindow::kInitialSize;
        }
    }
    void buttonsHoldTheirLabels() {
        QFETCH(QString, language);
        QFETCH(QSize, window);
        // A device of its own, online and with one sensor, opened through the device fixture at
        // the row's language and window size.
        auto device = TrackerData::create({.imei = QStringLiteral("860000000000077"),
                                           .version = QStringLiteral("kite_hv1 / 2.1.0"),
                                           .source = QStringLiteral("SERVER"),
                                           .status = QStringLiteral("online")});
        device->statuses.hwVer = device->version;
        auto sensor = std::make_shared<TrackerSensors>();
        sensor->globalId = QStringLiteral("11");
        sensor->ipsName = QStringLiteral("TEMP1");
        device->sensors << sensor;
        testbed::DeviceFixture f(device, {.language = language, .window = window});
        ScreenHarness& h = f.h;
        auto* tab = f.openTab<BackUpScreen>(SidebarTab::backup);
        QVERIFY(tab);
        // The room is the style's contents rectangle, inside the border and padding. A LabelButton
        // is measured by its label; other buttons by their text. Empty or hidden buttons pass.
        const auto fits = [](QPushButton* b, const QString& where) {
            auto* labelled = qobject_cast<LabelButton*>(b);
            const QString label = labelled ? labelled->label() : b->text();
            if (label.isEmpty() || !b->isVisible()) return true;
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
            const int need = QFontMetrics(b->font()).horizontalAdvance(label);
            if (need <= room.width()) return true;
            qWarning("%s: %s needs %d, has %d", qPrintable(where), qPrintable(label), need, room.width());
            return false;
        };
        const auto all = [&](QWidget* in, const QString& where) {
            bool ok = true;
            const QList<QPushButton*> buttons = in->findChildren<QPushButton*>();
            // fits is called first, so every button is checked and reported rather than stopping
            // at the first failure. A widget with no buttons at all fails.
            for (QPushButton* b : buttons) ok = fits(b, where) && ok;
            return ok && !buttons.isEmpty();
        };
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("backUpRestoreButton"))->isVisible());
        QVERIFY(all(tab, QStringLiteral("tab")));
        // A label longer than the button's 180 widens it rather than being cut or wrapped.
        auto* backup = h.find<BackUpBtn>(QStringLiteral("backUpBackupButton"));
        // A label wider than 180 makes the button grow, and the label still fits inside.
        backup->setLabel(QStringLiteral("Резервна копія налаштувань"));
        QVERIFY(backup->width() > 180);
        QVERIFY(fits(backup, QStringLiteral("long label")));
        // refreshNow puts the label of the installed language back.
        tab->refreshNow();
        QCOMPARE(backup->label(), AppLocalizations::current().backupLabel());

        (void)showBackUpDialog(tab, h.data(), device);
        QTRY_VERIFY(h.topDialog());
        QVERIFY(all(h.topDialog(), QStringLiteral("backup dialog")));
        QVERIFY(AppDialogs::closeTop(&h.root(), std::nullopt));
        QTRY_COMPARE(h.dialogCount(), 0);

        // The four restore dialogs are opened in turn, each closed before the next one opens.
        const std::function<void()> dialogs[] = {
            [&] { (void)BackUpScreen::showVersionMismatchDialog(tab, QStringLiteral("aster_hv3"), device->version); },
            [&] { (void)BackUpScreen::showRestoreConfirmDialog(tab, 5, 42); },
            [&] { (void)BackUpScreen::showSensorsConflictDialog(tab, 5, 3); },
            [&] { BackUpScreen::showRestoreSuccessDialog(tab, 3, 42); },
        };
        int n = 0;
        for (const auto& open : dialogs) {
            open();
            QTRY_VERIFY(h.topDialog());
            QVERIFY(all(h.topDialog(), QStringLiteral("restore dialog %1").arg(++n)));
            QVERIFY(AppDialogs::closeTop(&h.root(), std::nullopt));
            QTRY_COMPARE(h.dialogCount(), 0);
        }
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
