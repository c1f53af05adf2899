// The sensor editor: what it offers (view functions, modes), the limits through the view
// function, the checks of Save (names unique regardless of case, hold times 1 to 4 refused by
// value), and the editor on the sensors page working on a copy until Save.

#include "state/Data.h"
#include "ScreenHarness.h"
#include "ui/sensors/EditSensor.h"
#include "ui/sensors/EditSensorRules.h"
#include "ui/sensors/SensorsMainListView.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/kit/InputFields.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace morvel;
using namespace morvel::testbed;

namespace {

// Checks the editor's rule functions directly with data rows: view-function names, offered modes
// and labels, limit conversion through a view function, and the Save checks. It then drives an
// EditSensor opened from a SensorsScreen. Editor builds a device with three sensors, selects the
// middle one, switches the page into editSensor mode and waits until the editor has refreshed its
// fields. Tests type into fields and pick from combos, then read the page's mode and the middle
// record. Save goes back to mainList and changes that record in place, refusals keep the editor
// open with the record unchanged, and Back leaves it equal to a copy taken before.
TrackerSensorsPtr sensor(const QString& ips, const QString& view = "2", const QString& function = "4") {
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = "5";
    s->ipsName = ips;
    s->transformFunction = "1";  // 16-bit
    s->viewFunction = view;
    s->sensorFunction = function;
    s->modeFunction = "3";
    s->lowerLimit = "1250";
    s->upperLimit = "1250";
    s->pgn = "65262";
    s->startPos = "8";
    s->lenth = "16";
    s->holdTime = "10";
    s->averaging = "2";
    return s;
}

// A catalogue entry with an id and the mode codes it allows. Resolution 1 and the name are fixed.
Sensors catalogueEntry(std::int64_t id, QList<std::int64_t> modes) {
    Sensors s;
    s.globalID = id;
    s.sensorNameEN = "Coolant";
    s.resolution = 1;
    s.availableModeFunction = std::move(modes);
    return s;
}

// The editor opened from the page's list on the device's second sensor.
struct Editor {
    ScreenHarness h;
    SensorsScreen* page = nullptr;
    TrackerDataPtr device;
    explicit Editor(TrackerSensorsPtr edited) {
        h.window().resize(1000, 800);
        // Two entries share id 5. The editor offers modes from the last one, {3, 4, 6, 7}, and
        // drops 6, so the combo shows Monitoring, Delta and Compare.
        h.data().allSensors = {catalogueEntry(5, {0, 6, 3}), catalogueEntry(5, {3, 4, 6, 7})};
        device = TrackerData::create({.imei = "352000000000078",
                                      .sensors = {sensor("SPN1"), std::move(edited), sensor("OIL")},
                                      .source = "SERVER"});
        h.data().selectedTracker = device;
        page = h.push(new SensorsScreen(h.data()));
        // The selection is set before the view mode changes, so the editor opens on
        // device->sensors[1] and not on the first sensor.
        h.data().selectedSensor = device->sensors[1];
        page->setViewMode(SensorsViewMode::editSensor);
        // Both waits are needed. The page's view becomes an EditSensor only after the mode change
        // is handled, and its fields are filled only after refreshCount rises above 0.
        QTRY_VERIFY(editor());
        QTRY_VERIFY(editor()->refreshCount() > 0);
    }
    // Null whenever the page shows a view other than the editor, for example after Save has
    // returned to mainList.
    EditSensor* editor() { return qobject_cast<EditSensor*>(page->view()); }
    QString text(const QString& name) { return h.find<QLineEdit>(name + "Field")->text(); }
    bool type(const QString& name, const QString& t) { return h.type(name + "Field", t); }
    QComboBox* combo(const QString& name) { return h.find<DropDownSetting>(name)->comboBox(); }
    // Returns false when the label is not among the combo's items, so a test can tell an unoffered
    // choice from a failed one. activated is emitted by hand because setCurrentIndex does not emit
    // it.
    bool pick(const QString& name, const QString& item) {
        QComboBox* c = combo(name);
        const int i = c->findText(item);
        if (i < 0) return false;
        c->setCurrentIndex(i);
        emit c->activated(i);
        return true;
    }
    bool save() { return h.click("editSensorSave"); }
    // A reference into the shared record on the device, so it shows in-place edits made by Save
    // and the absence of edits after Back or a refusal.
    const TrackerSensors& record() { return *device->sensors[1]; }
};

}  // namespace

class TestEditSensor : public QObject {
    Q_OBJECT
private slots:
    void viewFunctionNames_data();
    void viewFunctionNames();
    void offeredModes();
    void limits_data();
    void limits();
    void saveChecks_data();
    void saveChecks();

    void opensWithTheCopyAndBadges();
    void typedLowerLimitIsStoredThroughTheView();
    void viewChangeRewritesBothLimits();
    void refusalsKeepTheEditorOpen_data();
    void refusalsKeepTheEditorOpen();
    void backWritesNothing();
    void emptyFieldsAreMarkedAndSaved();
    void unknownViewCodeOpensAsUnknown();
    void modeWithoutLabelStays();
};

void TestEditSensor::viewFunctionNames_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");  // "" for none
    // Codes 0 to 27 have names, 27 being the last. Out-of-range, negative, non-integer and empty
    // codes give no name, which the test turns into "" through value_or.
    QTest::newRow("0") << "0"
                       << "u8";
    QTest::newRow("15") << "15"
                        << "u16_div100";
    QTest::newRow("27, the last") << "27"
                                  << "sf16_div1000";
    QTest::newRow("28") << "28"
                        << "";
    QTest::newRow("255 from a device") << "255"
                                       << "";
    QTest::newRow("negative") << "-1"
                              << "";
    QTest::newRow("not an integer") << "2.0"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestEditSensor::viewFunctionNames() {
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(morvel::viewFunctionNames().size(), 28);
    QCOMPARE(viewFunctionNameOf(code).value_or(QString()), name);
}

void TestEditSensor::offeredModes() {
    // The last entry with the id; codes without a label left out.
    const QList<Sensors> catalogue = {catalogueEntry(5, {0, 1}), catalogueEntry(9, {2}),
                                      catalogueEntry(5, {3, 6, 4, 8})};
    // Entry 9 is skipped for id 5, and only the last entry with that id counts, so {3, 6, 4, 8}
    // gives {3, 4} once the unlabelled 6 and 8 are dropped. Unknown and non-numeric ids give an
    // empty list.
    QCOMPARE(offeredModeCodes(catalogue, "5"), (QList<int>{3, 4}));
    QCOMPARE(offeredModeCodes(catalogue, "9"), (QList<int>{2}));
    QCOMPARE(offeredModeCodes(catalogue, "7"), QList<int>{});
    QCOMPARE(offeredModeCodes(catalogue, "x"), QList<int>{});
    const QStringList offered = {"Monitoring", "Delta"};
    // A code with a label among the offered ones shows that label. A code without one, 6 or "abc",
    // falls back to the first offered label, and with nothing offered the result is empty.
    QCOMPARE(shownModeLabel("4", offered), QStringLiteral("Delta"));
    QCOMPARE(shownModeLabel("6", offered), QStringLiteral("Monitoring"));
    QCOMPARE(shownModeLabel("abc", offered), QStringLiteral("Monitoring"));
    QCOMPARE(shownModeLabel("6", {}), QString());
    // Unknown labels map to "0", the same code as "Got in range".
    QCOMPARE(modeCodeOfLabel("Compare"), QStringLiteral("7"));
    QCOMPARE(modeCodeOfLabel("Got in range"), QStringLiteral("0"));
    QCOMPARE(modeCodeOfLabel("nothing"), QStringLiteral("0"));
    // Codes map to their own lists of view functions. A non-numeric code is read as 0, and an
    // unknown one such as 99 offers nothing.
    QCOMPARE(availableViewFunctionNames("0"), (QStringList{"u8", "s8", "u8_invers"}));
    QCOMPARE(availableViewFunctionNames("4"), (QStringList{"string"}));
    QCOMPARE(availableViewFunctionNames("x"), (QStringList{"u8", "s8", "u8_invers"}));  // read as 0
    QCOMPARE(availableViewFunctionNames("99"), QStringList{});
}

void TestEditSensor::limits_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("u16 as it is") << "2"
                                  << "1250"
                                  << "1250"
                                  << "77"
                                  << "77";
    // Under view 15, stored 1250 shows as 12, with the fraction truncated, and typed 15 is stored
    // as 1500. Under view 5, 1250 shows as 12.5, and "0,29" is read with the comma as a decimal
    // point and stored as 29.
    QTest::newRow("u16_div100 truncates") << "15"
                                          << "1250"
                                          << "12"
                                          << "15"
                                          << "1500";
    QTest::newRow("f16_div100") << "5"
                                << "1250"
                                << "12.5"
                                << "0,29"
                                << "29";
    // Under view 2 a stored "12,6" is read as 12.6 and shown rounded to 13. An empty stored or
    // typed limit becomes 0.
    QTest::newRow("stored with a comma") << "2"
                                         << "12,6"
                                         << "13"
                                         << "-5"
                                         << "-5";
    QTest::newRow("empty typed limit") << "2"
                                       << ""
                                       << "0"
                                       << ""
                                       << "0";
    // u8_invers shows a stored 0 as 1 and stores an empty typed limit as 1.
    QTest::newRow("u8_invers") << "23"
                               << "0"
                               << "1"
                               << ""
                               << "1";
    QTest::newRow("unknown view code converts plainly") << "255"
                                                        << "40"
                                                        << "40"
                                                        << "41"
                                                        << "41";
}

void TestEditSensor::limits() {
    QFETCH(QString, view);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    // Each row checks both directions through the same view code: stored to shown, and typed to
    // saved.
    QCOMPARE(limitToView(view, stored), shown);
    QCOMPARE(limitToDevice(view, typed), saved);
}

void TestEditSensor::saveChecks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hold");
    QTest::addColumn<int>("result");  // SensorSaveCheck
    QTest::newRow("fine") << "NEW"
                          << "5" << int(SensorSaveCheck::ok);
    // The sensor's own name never counts as a duplicate, in any case. Another sensor's name does,
    // even in other case or with a trailing blank, so names are compared case-insensitively after
    // trimming. An empty name passes.
    QTest::newRow("own name") << "MINE"
                              << "5" << int(SensorSaveCheck::ok);
    QTest::newRow("own name in other case") << "mine"
                                            << "5" << int(SensorSaveCheck::ok);
    QTest::newRow("another's name") << "SPN1"
                                    << "5" << int(SensorSaveCheck::duplicateName);
    QTest::newRow("another's name in other case") << "spn1"
                                                  << "5" << int(SensorSaveCheck::duplicateName);
    QTest::newRow("another's name with a blank") << "OIL "
                                                 << "5" << int(SensorSaveCheck::duplicateName);
    QTest::newRow("empty name") << ""
                                << "5" << int(SensorSaveCheck::ok);
    // Hold times 1 to 4 are refused by numeric value, so "01" and "004" are refused too. 0, 40 and
    // empty pass.
    QTest::newRow("hold 1") << "NEW"
                            << "1" << int(SensorSaveCheck::refusedHoldTime);
    QTest::newRow("hold 4") << "NEW"
                            << "4" << int(SensorSaveCheck::refusedHoldTime);
    QTest::newRow("hold 01") << "NEW"
                             << "01" << int(SensorSaveCheck::refusedHoldTime);
    QTest::newRow("hold 004") << "NEW"
                              << "004" << int(SensorSaveCheck::refusedHoldTime);
    QTest::newRow("hold 0") << "NEW"
                            << "0" << int(SensorSaveCheck::ok);
    QTest::newRow("hold 40") << "NEW"
                             << "40" << int(SensorSaveCheck::ok);
    QTest::newRow("hold empty") << "NEW"
                                << "" << int(SensorSaveCheck::ok);
    // A duplicate name with a refused hold time reports the name, so the name is checked first.
    QTest::newRow("name checked first") << "SPN1"
                                        << "2" << int(SensorSaveCheck::duplicateName);
}

void TestEditSensor::saveChecks() {
    QFETCH(QString, name);
    QFETCH(QString, hold);
    QFETCH(int, result);
    const auto mine = sensor("MINE");
    const auto d = TrackerData::create({.sensors = {sensor("SPN1"), mine, sensor("OIL")}});
    // The device holds SPN1, MINE and OIL, and the check runs for MINE, so its own name is
    // excluded.
    QCOMPARE(int(checkSensorSave(*d, mine.get(), name, hold)), result);
}

void TestEditSensor::opensWithTheCopyAndBadges() {
    {
        // With view 15, the stored lower limit 1250 appears as 12, while the badges show the
        // stored id, start and length as they are. Transform "1" offers 12 view functions.
        Editor e(sensor("MINE", "15"));
        QCOMPARE(e.h.find<QLabel>("badgePgnLabel")->text(), QStringLiteral("PGN"));
        QCOMPARE(e.h.find<QLabel>("badgePgnValue")->text(), QStringLiteral("65262"));
        QCOMPARE(e.h.find<QLabel>("badgeStartValue")->text(), QStringLiteral("8"));
        QCOMPARE(e.h.find<QLabel>("badgeLengthValue")->text(), QStringLiteral("16"));
        QCOMPARE(e.text("editIpsName"), QStringLiteral("MINE"));
        QCOMPARE(e.text("editLowerLimit"), QStringLiteral("12"));
        QCOMPARE(e.text("editHoldTime"), QStringLiteral("10"));
        QCOMPARE(e.combo("editViewFunction")->currentText(), QStringLiteral("u16_div100"));
        QCOMPARE(e.combo("editViewFunction")->count(), 12);
        // Modes of the last catalogue entry with the id, without 6.
        QStringList modes;
        for (int i = 0; i < e.combo("editModeFunction")->count(); ++i)
            modes << e.combo("editModeFunction")->itemText(i);
        QCOMPARE(modes, (QStringList{"Monitoring", "Delta", "Compare"}));
        QCOMPARE(e.combo("editModeFunction")->currentText(), QStringLiteral("Monitoring"));
    }
    // Function "14" makes the id badge read "MAC address" instead of "PGN".
    Editor ble(sensor("BLE1", "2", "14"));
    QCOMPARE(ble.h.find<QLabel>("badgePgnLabel")->text(), QStringLiteral("MAC address"));
}

void TestEditSensor::typedLowerLimitIsStoredThroughTheView() {
    Editor e(sensor("MINE", "15"));
    // The typed lower 15 is stored as 1500 through view 15. The untouched upper limit was shown as
    // 12 and is stored back as 1200, so its original 1250 loses 50 by truncation.
    QVERIFY(e.type("editLowerLimit", "15"));
    QVERIFY(e.type("editIpsName", "NEWNAME"));
    QVERIFY(e.type("editHoldTime", "5"));
    QVERIFY(e.pick("editModeFunction", "Compare"));
    QVERIFY(e.save());
    QTRY_COMPARE(e.page->viewMode(), SensorsViewMode::mainList);
    QCOMPARE(e.record().lowerLimit, QStringLiteral("1500"));
    QCOMPARE(e.record().upperLimit, QStringLiteral("1200"));  // the shown 12, stored through the view
    QCOMPARE(e.record().ipsName, QStringLiteral("NEWNAME"));
    QCOMPARE(e.record().holdTime, QStringLiteral("5"));
    QCOMPARE(e.record().modeFunction, QStringLiteral("7"));
    QCOMPARE(e.record().viewFunction, QStringLiteral("15"));
    // The record itself was changed in place, and the list shows it.
    auto* list = qobject_cast<SensorsMainListView*>(e.page->view());
    QVERIFY(list);
    QTRY_COMPARE(list->model()->index(1, colIps).data().toString(), QStringLiteral("NEWNAME"));
    QCOMPARE(list->model()->index(1, colMode).data().toString(), QStringLiteral("Compare"));
}

void TestEditSensor::viewChangeRewritesBothLimits() {
    Editor e(sensor("MINE", "2"));
    // Under view 2 limits show as stored.
    QCOMPARE(e.text("editUpperLimit"), QStringLiteral("1250"));
    QVERIFY(e.type("editUpperLimit", "999"));
    QVERIFY(e.type("editLowerLimit", "500"));
    QVERIFY(e.pick("editViewFunction", "u16_div100"));
    // The upper limit shows the stored one again; the typed lower limit follows under the new view.
    QTRY_COMPARE(e.text("editUpperLimit"), QStringLiteral("12"));
    // The typed 500 reappears as 5 under view 15, and is saved back as 500 through that view.
    QCOMPARE(e.text("editLowerLimit"), QStringLiteral("5"));
    QVERIFY(e.save());
    QTRY_COMPARE(e.page->viewMode(), SensorsViewMode::mainList);
    QCOMPARE(e.record().viewFunction, QStringLiteral("15"));
    QCOMPARE(e.record().upperLimit, QStringLiteral("1200"));
    QCOMPARE(e.record().lowerLimit, QStringLiteral("500"));
}

void TestEditSensor::refusalsKeepTheEditorOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hold");
    QTest::addColumn<QString>("toast");
    QTest::newRow("name of another in other case") << "spn1"
                                                   << "5"
                                                   << "You already have the same IPS name";
    // Hold times 4 and 04 both get the plain "Error" toast.
    QTest::newRow("hold time 4") << "MINE"
                                 << "4"
                                 << "Error";
    QTest::newRow("hold time 04") << "MINE"
                                  << "04"
                                  << "Error";
}

void TestEditSensor::refusalsKeepTheEditorOpen() {
    QFETCH(QString, name);
    QFETCH(QString, hold);
    QFETCH(QString, toast);
    Editor e(sensor("MINE", "2"));
    QVERIFY(e.type("editIpsName", name));
    QVERIFY(e.type("editHoldTime", hold));
    QVERIFY(e.type("editLowerLimit", "7"));
    QVERIFY(e.save());
    QTRY_COMPARE(e.h.toastText(), toast);
    // A refusal keeps the editor open with the typed name in its field, while the record keeps
    // name MINE, lower 1250 and hold 10.
    QCOMPARE(e.page->viewMode(), SensorsViewMode::editSensor);
    QCOMPARE(e.text("editIpsName"), name);
    QCOMPARE(e.record().ipsName, QStringLiteral("MINE"));
    QCOMPARE(e.record().lowerLimit, QStringLiteral("1250"));
    QCOMPARE(e.record().holdTime, QStringLiteral("10"));
}

void TestEditSensor::backWritesNothing() {
    Editor e(sensor("MINE", "2"));
    // The copy is taken before any change and compared with operator== after Back, so any write
    // made to the record is caught.
    const TrackerSensors before = e.record();
    QVERIFY(e.type("editIpsName", "OTHER"));
    QVERIFY(e.pick("editViewFunction", "u16_div100"));
    QVERIFY(e.h.click("editSensorBack"));
    QTRY_COMPARE(e.page->viewMode(), SensorsViewMode::mainList);
    QCOMPARE(e.record(), before);
}

void TestEditSensor::emptyFieldsAreMarkedAndSaved() {
    Editor again(sensor("MINE", "2"));
    // An empty hold time and the refused 3 both mark the field. Save still accepts the empty value
    // and stores an empty string.
    QVERIFY(again.type("editHoldTime", ""));
    QVERIFY(again.h.find<TextInputSettings>("editHoldTime")->hasError());
    QVERIFY(again.type("editHoldTime", "3"));
    QVERIFY(again.h.find<TextInputSettings>("editHoldTime")->hasError());
    QVERIFY(again.type("editHoldTime", ""));
    QVERIFY(again.save());
    QTRY_COMPARE(again.page->viewMode(), SensorsViewMode::mainList);
    QCOMPARE(again.record().holdTime, QString());
}

void TestEditSensor::unknownViewCodeOpensAsUnknown() {
    Editor e(sensor("MINE", "255"));
    QComboBox* views = e.combo("editViewFunction");
    // Code 255 has no name, so no item is selected and the placeholder "Unknown" shows. Limits
    // convert plainly under it, and Save keeps both 255 and 1250.
    QCOMPARE(views->currentIndex(), -1);
    QCOMPARE(views->placeholderText(), QStringLiteral("Unknown"));
    QCOMPARE(e.text("editLowerLimit"), QStringLiteral("1250"));
    QVERIFY(e.save());
    QTRY_COMPARE(e.page->viewMode(), SensorsViewMode::mainList);
    QCOMPARE(e.record().viewFunction, QStringLiteral("255"));
    QCOMPARE(e.record().lowerLimit, QStringLiteral("1250"));
}

void TestEditSensor::modeWithoutLabelStays() {
    auto s = sensor("MINE", "2");
    s->modeFunction = "6";
    Editor e(s);
    // Mode 6 has no label, so the combo shows the first offered label, Monitoring. Saving without
    // touching the combo keeps the stored "6".
    QCOMPARE(e.combo("editModeFunction")->currentText(), QStringLiteral("Monitoring"));
    QVERIFY(e.save());
    QTRY_COMPARE(e.page->viewMode(), SensorsViewMode::mainList);
    QCOMPARE(e.record().modeFunction, QStringLiteral("6"));
}

QTEST_MAIN(TestEditSensor)
#include "tst_editsensor.moc"
