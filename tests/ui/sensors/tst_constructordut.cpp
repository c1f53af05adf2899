// The fuel-level constructor on screen: the count of free slots, the address limits with their
// dialog, each kind added through the factory, duplicates refused, a catalogue without the
// kind's template, and the two layouts of the fields.

#include "state/Data.h"
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "ui/kit/InputFields.h"
#include "ui/sensors/constructor/ConstructorDUT.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace morvel;
using morvel::testbed::LogCapture;
using morvel::testbed::ScreenHarness;

namespace {

// Drives the fuel-level constructor inside a ScreenHarness and checks what it does to a device's
// sensor list. Each test builds a Rig, which may seed the catalogue with three templates, creates
// a device with the given sensors and pushes a ConstructorDUT whose back callback counts calls.
// The Rig then finds widgets by object name to type an address, choose a kind and click Add.
// Assertions read the device's sensors, the free-slot label, the toast and the visible labels of
// the top dialog. Data rows pin the address bounds, the name and catalogue id of each kind, and
// the width at which the two fields stop sitting side by side.
Sensors dutTemplate(std::int64_t id) {
    Sensors t;
    t.globalID = id;
    t.ipsName = QStringLiteral("tmpl");
    t.extNum = 81;
    t.viewFunction = 2;
    t.transformFunction = 1;
    return t;
}

// Builds count stand-alone sensors named "f0", "f1" and so on, whose extNum cycles through "81" to
// "85" as i % 5. With 10 of them, noFreeSlot sees "0" free, against the "10" an empty device shows
// in opensWithDefaults.
SensorList fls(int count) {
    SensorList list;
    for (int i = 0; i < count; ++i) {
        auto s = std::make_shared<TrackerSensors>();
        s->extNum = QString::number(81 + i % 5);
        s->ipsName = QStringLiteral("f%1").arg(i);
        list << s;
    }
    return list;
}

// One constructor on screen, with the harness, the device it edits and a counter of back-callback
// calls.
struct Rig {
    ScreenHarness h;
    TrackerDataPtr device;
    QPointer<ConstructorDUT> view;
    int backs = 0;

    // The window is resized first, and the catalogue is filled only when templates is true. With
    // templates false, allSensors keeps what the harness holds, which is how
    // missingTemplateIsReported gets a catalogue without the kind's template.
    explicit Rig(const SensorList& sensors = {}, int width = 1000, bool templates = true) {
        h.window().resize(width, 760);
        if (templates) h.data().allSensors = {dutTemplate(2800), dutTemplate(2801), dutTemplate(2802)};
        device = TrackerData::create({.imei = QStringLiteral("352000000000083"), .sensors = sensors});
        // The back lambda captures this, so a Rig must stay where it was built. Copying or moving
        // it would leave the callback counting into another object. view is a QPointer, so it
        // becomes null if the widget is deleted.
        view = h.push(new ConstructorDUT(h.data(), device, [this] { ++backs; }));
    }
    QString available() { return h.find<QLabel>(QStringLiteral("dutAvailableCount"))->text(); }
    QLineEdit* address() { return h.find<QLineEdit>(QStringLiteral("dutAddressField")); }
    // QComboBox::setCurrentIndex does not emit activated, so the signal is emitted by hand to run
    // the constructor's reaction to a user's choice.
    void pick(int index) {
        QComboBox* combo = h.find<QComboBox>(QStringLiteral("dutTypeCombo"));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The message of the dialog on top, or "" without one.
    QString dialogText() {
        // Both the text and the accessible description of each visible label are joined with '|'.
        // A contains() check then matches the message wherever the dialog puts it.
        QWidget* top = h.topDialog();
        if (!top) return {};
        QStringList texts;
        for (QLabel* l : top->findChildren<QLabel*>())
            if (l->isVisible()) texts << l->text() << l->accessibleDescription();
        return texts.join(u'|');
    }
    // Needs a dialog on top, since topDialog() is used without a check. It clicks the first
    // visible button it finds and stops there.
    void closeDialog() {
        for (QPushButton* b : h.topDialog()->findChildren<QPushButton*>())
            if (b->isVisible()) {
                h.click(b);
                return;
            }
    }
};

}  // namespace

class TestConstructorDut : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LogCapture::install(); }
    void cleanupTestCase() { LogCapture::uninstall(); }

    void opensWithDefaults() {
        Rig r;
        QCOMPARE(r.address()->text(), QStringLiteral("1"));
        QCOMPARE(r.view->type(), DutSensorType::fuelLevel);
        QCOMPARE(r.h.find<QComboBox>(QStringLiteral("dutTypeCombo"))->currentText(), QStringLiteral("Fuel level"));
        QCOMPARE(r.available(), QStringLiteral("10"));
        QCOMPARE(r.h.find<QLabel>(QStringLiteral("dutTitle"))->text(), QStringLiteral("Add sensor"));
        QVERIFY(r.h.click(QStringLiteral("dutBackButton")));
        QCOMPARE(r.backs, 1);
    }

    void addresses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("added");
        QTest::newRow("254 accepted") << "254" << true;
        QTest::newRow("1 accepted") << "1" << true;
        QTest::newRow("255 refused") << "255" << false;
        QTest::newRow("0 refused") << "0" << false;
        QTest::newRow("empty refused") << "" << false;
    }
    // The field's error mark is checked before Add, so the field and the Add button are expected
    // to agree. On refusal, nothing is added and the dialog must be closed before the test ends.
    void addresses() {
        QFETCH(QString, typed);
        QFETCH(bool, added);
        Rig r;
        QVERIFY(r.h.type(r.address(), typed));
        QCOMPARE(r.h.find<TextInputSettings>(QStringLiteral("dutAddress"))->hasError(), !added);
        QVERIFY(r.h.click(QStringLiteral("dutAddButton")));
        if (added) {
            QTRY_COMPARE(r.h.toastText(), QStringLiteral("Added successfully"));
            QCOMPARE(r.device->sensors.size(), 1);
            // The name is "fL" + address + "S" for the fuel-level kind. For example, typed "254"
            // gives "fL254S".
            QCOMPARE(r.device->sensors[0]->ipsName, QStringLiteral("fL%1S").arg(typed));
            QCOMPARE(r.available(), QStringLiteral("9"));
        } else {
            QTRY_VERIFY(
                r.dialogText().contains(QStringLiteral("Network address can't be\nless than 0 or greater than 255")));
            QVERIFY(r.dialogText().contains(QStringLiteral("Error")));
            QVERIFY(r.device->sensors.isEmpty());
            r.closeDialog();
            QTRY_COMPARE(r.h.dialogCount(), 0);
        }
    }

    // Ten existing sensors leave no slot. Add then opens the limit dialog instead of adding, and
    // the list keeps its ten entries.
    void noFreeSlot() {
        Rig r(fls(10));
        QCOMPARE(r.available(), QStringLiteral("0"));
        QVERIFY(r.h.click(QStringLiteral("dutAddButton")));
        QTRY_VERIFY(r.dialogText().contains(QStringLiteral("You have added maximum amount of FLS sensors")));
        QCOMPARE(r.device->sensors.size(), 10);
    }

    // The index is the kind's place in the combo. At address 12 the three kinds give "fL12S",
    // "fL12FS" and "fTfls12", and each takes a different catalogue id from the three templates
    // 2800 to 2802.
    void kinds_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("ipsName");
        QTest::addColumn<QString>("globalId");
        QTest::newRow("fuel level") << 0 << "fL12S"
                                    << "2801";
        QTest::newRow("filtered") << 1 << "fL12FS"
                                  << "2802";
        QTest::newRow("temperature") << 2 << "fTfls12"
                                     << "2800";
    }
    void kinds() {
        QFETCH(int, index);
        QFETCH(QString, ipsName);
        QFETCH(QString, globalId);
        Rig r;
        r.pick(index);
        QVERIFY(r.h.type(r.address(), QStringLiteral("12")));
        QVERIFY(r.h.click(QStringLiteral("dutAddButton")));
        QTRY_COMPARE(r.device->sensors.size(), 1);
        QCOMPARE(r.device->sensors[0]->ipsName, ipsName);
        QCOMPARE(r.device->sensors[0]->globalId, globalId);
        // dutKinds() gives the kind for each combo index. The chosen kind is expected to stay
        // selected after the sensor is added.
        QCOMPARE(r.view->type(), dutKinds()[index]);  // the kind stays for the next sensor
    }

    // A second Add of the same kind at address 5 is refused because the generated name already
    // exists, and the count stays 1. Switching to the filtered kind gives a new name at the same
    // address, and the free count goes from 10 to 9 to 8.
    void sameAddressTwice() {
        Rig r;
        QVERIFY(r.h.type(r.address(), QStringLiteral("5")));
        QVERIFY(r.h.click(QStringLiteral("dutAddButton")));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("Added successfully"));
        QVERIFY(r.h.click(QStringLiteral("dutAddButton")));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("You already have the same IPS name"));
        QCOMPARE(r.device->sensors.size(), 1);
        // A filtered fuel level at the same address has a name of its own.
        r.pick(1);
        QVERIFY(r.h.click(QStringLiteral("dutAddButton")));
        QTRY_COMPARE(r.device->sensors.size(), 2);
        QCOMPARE(r.available(), QStringLiteral("8"));
    }

    // LogCapture is cleared first, so the prefix check looks at output from this test only. The
    // catalogue is left without templates, so Add must fail, show a toast and log an error.
    void missingTemplateIsReported() {
        LogCapture::clear();
        Rig r({}, 1000, false);
        QVERIFY(r.h.click(QStringLiteral("dutAddButton")));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("The sensor catalogue has no template for this sensor type."));
        QVERIFY(r.device->sensors.isEmpty());
        QVERIFY(LogCapture::startsWith(QStringLiteral("[constructor_dut] ERROR: ")));
    }

    void layouts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("wide") << 1000 << true;
        QTest::newRow("680") << 680 << true;
        QTest::newRow("679") << 679 << false;
    }
    void layouts() {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        // The constructor stands alone here, at the width under test.
        ScreenHarness h;
        // The view is built without a harness push and with an empty back callback, so its own
        // width is the only one in play.
        ConstructorDUT view(h.data(), TrackerData::create({}), {});
        view.resize(width, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.fieldsSideBySide(), sideBySide);
        QWidget* address = view.findChild<QWidget*>(QStringLiteral("dutAddress"));
        QWidget* type = view.findChild<QWidget*>(QStringLiteral("dutType"));
        QTRY_VERIFY(address->isVisible() && type->isVisible());
        // Both rectangles are mapped into the view's coordinates. This lets the two fields be
        // compared even if they sit in different containers, for example at 680 wide the type's
        // left lies beyond the address's right.
        const QRect a(address->mapTo(&view, QPoint()), address->size());
        const QRect t(type->mapTo(&view, QPoint()), type->size());
        if (sideBySide)
            QVERIFY(t.left() > a.right());
        else
            QVERIFY(t.top() > a.bottom());
    }
};

QTEST_MAIN(TestConstructorDut)
#include "tst_constructordut.moc"
