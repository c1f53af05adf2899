// The device password dialog against a locked fake tracker: the masked field and its filter,
// cancel, the unlock and the repeated reading command, the device opened again, a wrong password,
// the screen going away, and typed passwords kept out of the logs.

#include "state/Data.h"
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "ui/kit/Dialogs.h"
#include "ui/shell/PasswordDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAccessible>
#include <QTest>

#include <memory>

using namespace morvel;
using morvel::testbed::ScreenHarness;

namespace {

template <typename T>
struct Outcome {
    bool done = false;
    T value{};
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

const QString kPortName = QStringLiteral("COM3");

// The window with one screen, the state's main context, and a fake tracker behind the port.
struct Rig {
    ScreenHarness h;
    QPointer<Screen> page = h.push(new testbed::EmptyScreen(QStringLiteral("devices")));
    testbed::FakeTracker* tracker = h.addTracker(kPortName);
    Rig() { h.data().mainContext = page.data(); }

    QLineEdit* field() { return h.find<QLineEdit>(QStringLiteral("appDialogInput")); }
    void clickBarrier() {
        if (QWidget* barrier = h.find<QWidget>(QStringLiteral("appDialogBarrier")))
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
    }
};

}  // namespace

class TestPasswordDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testbed::LogCapture::install(testbed::LogCapture::Keep::DebugLines); }
    void init() { testbed::LogCapture::clear(); }

    // The password field: masked, letters and digits only, at most 7; empty refused; not
    // dismissible by the barrier; cancel clears the flag and sends nothing.
    void passwordFieldAndCancel() {
        Rig r;
        QVERIFY(r.tracker);
        Data::showErrorDialog = true;
        showAlertDialog(r.h.data(), r.page, kPortName, Command::INFO);
        auto* field = r.field();
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(r.h.find<QLabel>("appDialogTitle")->text(),
                 QStringLiteral("Error: The device is locked.\nEnter password:"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(r.h.find<QLabel>("appDialogInputError")->text(), QStringLiteral("Can't be empty"));
        QTest::keyClicks(field, "a-b#1 2c3d4e5");
        QCOMPARE(field->text(), QStringLiteral("ab12c3d"));
        field->clear();
        QApplication::clipboard()->setText(QStringLiteral("x-9#Y"));  // a paste is filtered too
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("x9Y"));
        r.clickBarrier();
        QTest::qWait(20);
        QCOMPARE(r.h.dialogCount(), 1);
        QVERIFY(Data::showErrorDialog);
        r.tracker->clearReceived();
        QTest::mouseClick(r.h.find<QPushButton>("appDialogFirstButton"), Qt::LeftButton);
        QTRY_COMPARE(r.h.dialogCount(), 0);
        QTRY_VERIFY(!Data::showErrorDialog);
        QTest::qWait(100);
        QVERIFY(r.tracker->receivedLines().isEmpty());
    }

    // The card shows no port; a reader is told which one the password unlocks, by the dialog and
    // by the field that has the focus, in the language of the screen.
    void theDialogNamesItsPort_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("named");
        QTest::newRow("en") << "en"
                            << "/dev/ttyUSB0"
                            << "Password of the device on /dev/ttyUSB0";
        QTest::newRow("uk") << "uk"
                            << "COM3"
                            << "Пароль пристрою на порту COM3";
    }
    void theDialogNamesItsPort() {
        QFETCH(QString, language);
        QFETCH(QString, port);
        QFETCH(QString, named);
        ScreenHarness h({.language = language});
        QPointer<Screen> page = h.push(new testbed::EmptyScreen(QStringLiteral("devices")));
        Data::showErrorDialog = true;
        showAlertDialog(h.data(), page, port, Command::INFO);
        auto* field = h.find<QLineEdit>(QStringLiteral("appDialogInput"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(field);
        QCOMPARE(read->text(QAccessible::Name), named);
        QCOMPARE(QAccessible::queryAccessibleInterface(h.find<QWidget>(QStringLiteral("appDialogBarrier")))
                     ->text(QAccessible::Description),
                 named);
        QVERIFY(h.click(QStringLiteral("appDialogFirstButton")));
        QTRY_COMPARE(h.dialogCount(), 0);
    }

    // A click outside the dialog (which does not close it) leaves the focus, the text and the
    // selection in the password field: typing goes on where it was.
    void clickOutsideKeepsTheFocusInTheField() {
        Rig r;
        Data::showErrorDialog = true;
        showAlertDialog(r.h.data(), r.page, kPortName, Command::INFO);
        auto* field = r.field();
        QVERIFY(field);
        // The window's focus widget: the one that has the keys while the window is active.
        const auto focused = [&] { return r.h.window().focusWidget(); };
        QTRY_COMPARE(focused(), field);
        QTest::keyClicks(field, "ab12");
        QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(field->selectedText(), QStringLiteral("2"));
        r.clickBarrier();
        QTest::qWait(20);
        QCOMPARE(r.h.dialogCount(), 1);
        QCOMPARE(focused(), field);
        QCOMPARE(field->selectedText(), QStringLiteral("2"));
        QTest::keyClicks(focused(), "9");
        QCOMPARE(field->text(), QStringLiteral("ab19"));
        QTest::mouseClick(r.h.find<QPushButton>("appDialogFirstButton"), Qt::LeftButton);
        QTRY_COMPARE(r.h.dialogCount(), 0);
    }

    // From the lock notice to the repeated command: the state opens the dialog on its main
    // context, the password goes to the port, a reading command is repeated, a status read adds
    // the device; a command that changes the device is not repeated.
    void unlockRepeatsReadingCommand_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<bool>("addsDevice");
        QTest::newRow("status") << Command::INFO << "INFO:stat" << true;
        QTest::newRow("settings") << Command::SettREAD << "SETT:read" << false;
        QTest::newRow("sensors") << Command::SensREAD << "SENS:read" << false;
        QTest::newRow("sensor delete not repeated") << Command::SensDELL << "" << false;
    }
    void unlockRepeatsReadingCommand() {
        QFETCH(Command, command);
        QFETCH(QString, repeated);
        QFETCH(bool, addsDevice);
        Rig r;
        QVERIFY(r.tracker);
        r.tracker->setPassword(QStringLiteral("pw12"));
        r.tracker->setLocked(true);
        r.h.data().devices().trackers.clear();

        // The engine's automatic unlock fails; the state opens the dialog. Both notices of the
        // one event have come once the locked exchange has ended.
        auto first = std::make_shared<Outcome<QStringList>>();
        collect(r.h.data().driver->requestSet(command, kPortName, {}), first);
        QTRY_VERIFY(first->done);
        QVERIFY(r.field());
        QVERIFY(Data::showErrorDialog);
        QCOMPARE(r.h.dialogCount(), 1);  // both notices of the one event: one dialog
        r.tracker->clearReceived();
        QTest::keyClicks(r.field(), "pw12");
        QTest::mouseClick(r.h.find<QPushButton>("appDialogSecondButton"), Qt::LeftButton);
        QTRY_VERIFY(!Data::showErrorDialog);
        QTRY_VERIFY(r.tracker->receivedLines().contains(QStringLiteral("UART:OPEN:pw12")));
        if (!repeated.isEmpty()) QTRY_VERIFY(r.tracker->receivedLines().contains(repeated));
        QTRY_VERIFY(!r.h.overlayShown());
        QTest::qWait(100);
        QCOMPARE(r.tracker->receivedLines().size(), repeated.isEmpty() ? 1 : 2);
        QCOMPARE(r.h.data().devices().trackers.size(), addsDevice ? 1 : 0);
        if (addsDevice) {
            QCOMPARE(r.h.data().devices().trackers.first()->imei, QStringLiteral("860000000000001"));
            QCOMPARE(r.h.data().devices().trackers.first()->source, QStringLiteral("COM"));
        }
        QVERIFY(!r.tracker->isLocked());
        QCOMPARE(r.h.dialogCount(), 0);
    }

    // After the status read unlocks, the device open in the management screen is opened again;
    // another selected device (or one of the server) only sees the unlocked one join the list.
    void unlockReopensSelectedDevice_data() {
        QTest::addColumn<QString>("selectedImei");
        QTest::addColumn<QString>("selectedSource");
        QTest::addColumn<int>("reopened");
        QTest::newRow("same COM device") << "860000000000001"
                                         << "COM" << 1;
        QTest::newRow("other device") << "860000000000009"
                                      << "COM" << 0;
        QTest::newRow("same IMEI of the server") << "860000000000001"
                                                 << "SERVER" << 0;
    }
    void unlockReopensSelectedDevice() {
        QFETCH(QString, selectedImei);
        QFETCH(QString, selectedSource);
        QFETCH(int, reopened);
        Rig r;
        QVERIFY(r.tracker);
        int opened = 0;
        r.h.bridge().managementScreen = [&opened](QObject*) { ++opened; };
        r.h.data().devices().trackers.clear();
        TrackerStatuses statuses;
        statuses.imei = selectedImei;
        auto selected = TrackerData::create({.imei = selectedImei,
                                             .version = "TR10 / 1.2.3",
                                             .statuses = statuses,
                                             .sensors = {},
                                             .source = selectedSource,
                                             .description = {},
                                             .folder = {},
                                             .status = "online",
                                             .timestamp = {},
                                             .uuid = "u"});
        selected->settings.insert({QStringLiteral("0001"), QStringLiteral("x")});
        r.h.data().devices().trackers.append(selected);
        r.h.data().selectedTracker = selected;
        r.tracker->setPassword(QStringLiteral("pw12"));
        r.tracker->setLocked(true);
        auto first = std::make_shared<Outcome<QStringList>>();
        collect(r.h.data().driver->requestSet(Command::INFO, kPortName, {}), first);
        QTRY_VERIFY(first->done);
        QTest::keyClicks(r.field(), "pw12");
        QTest::keyClick(r.field(), Qt::Key_Return);
        QTRY_VERIFY(!r.tracker->isLocked());
        QTRY_VERIFY(!r.h.overlayShown());
        QTRY_COMPARE(opened, reopened);
        QTest::qWait(100);
        QCOMPARE(opened, reopened);
        bool comEntry = false;
        for (const auto& t : r.h.data().devices().trackers)
            comEntry = comEntry || (t->imei == "860000000000001" && t->source == "COM");
        QVERIFY(comEntry);
    }

    // A wrong password: the device refuses it, the serial engine reports the lock again and a new
    // dialog opens; the right one then unlocks.
    void wrongPasswordOpensNewDialog() {
        Rig r;
        QVERIFY(r.tracker);
        r.tracker->setPassword(QStringLiteral("pw12"));
        r.tracker->setLocked(true);
        auto first = std::make_shared<Outcome<QStringList>>();
        collect(r.h.data().driver->requestSet(Command::SettREAD, kPortName, {}), first);
        QTRY_VERIFY(first->done);
        QVERIFY(r.field());
        QTest::keyClicks(r.field(), "nope");
        QTest::keyClick(r.field(), Qt::Key_Return);
        QTRY_VERIFY(r.tracker->receivedLines().contains(QStringLiteral("UART:OPEN:nope")));
        QTRY_VERIFY(Data::showErrorDialog);
        QTRY_VERIFY(r.field());
        QTRY_VERIFY(!r.h.overlayShown());
        QCOMPARE(r.h.dialogCount(), 1);
        QVERIFY(r.tracker->isLocked());
        r.tracker->clearReceived();
        QTest::keyClicks(r.field(), "pw12");
        QTest::keyClick(r.field(), Qt::Key_Return);
        QTRY_VERIFY(!r.tracker->isLocked());
        QTRY_VERIFY(r.tracker->receivedLines().contains(QStringLiteral("SETT:read")));
        QTRY_VERIFY(!r.h.overlayShown());
        QVERIFY(!Data::showErrorDialog);
        // Typed passwords reach the port only, never a log line.
        QVERIFY(testbed::LogCapture::contains(QStringLiteral("UART:OPEN:****")));
        QVERIFY2(!testbed::LogCapture::contains(QStringLiteral("nope")), qPrintable(testbed::LogCapture::joined()));
        QVERIFY(!testbed::LogCapture::contains(QStringLiteral("pw12")));
    }

    // A password dialog whose screen goes away closes, clears the flag and sends nothing.
    void passwordDialogScreenGone() {
        Rig r;
        QVERIFY(r.tracker);
        Data::showErrorDialog = true;
        r.tracker->clearReceived();
        showAlertDialog(r.h.data(), r.page, kPortName, Command::INFO);
        QTest::keyClicks(r.field(), "pw12");
        delete r.page;
        QTRY_VERIFY(!Data::showErrorDialog);
        QTRY_VERIFY(!r.h.has("appDialogBarrier"));
        QTest::qWait(100);
        QVERIFY(r.tracker->receivedLines().isEmpty());
        QVERIFY(!r.h.overlayShown());
    }
};

QTEST_MAIN(TestPasswordDialog)
#include "tst_passworddialog.moc"
