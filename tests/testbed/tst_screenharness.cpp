// The screen harness and the lifetime of a screen's flow across a wait of the state: a screen
// covered by another, or in a tab that is not current, keeps its flow; one popped, replaced or
// deleted during the wait is never touched again (this file runs in the sanitizer build). The
// file-dialog seam answers a save dialog.

#include "ScreenHarness.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::HarnessOptions;
using morvel::testbed::ScreenHarness;

namespace {

// Reads a canned reply from the "open" fixtures folder. A missing file aborts the run instead of
// serving an empty body.
QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(MORVEL_TEST_DATA "/open/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture");
    return f.readAll();
}

// A screen with a tab page, and a button that asks for a file to save to.
class PlainScreen : public Screen {
    Q_OBJECT
public:
    // Child object names are built from the screen's name, so the harness can find them: "backup"
    // gives "backupSave" and "backupChosen".
    explicit PlainScreen(const QString& name) {
        setObjectName(name);
        auto* column = new QVBoxLayout(this);
        tabs->setObjectName(name + QStringLiteral("Tabs"));
        tabs->addTab(first, QStringLiteral("first"));
        tabs->addTab(second, QStringLiteral("second"));
        save->setObjectName(name + QStringLiteral("Save"));
        chosen->setObjectName(name + QStringLiteral("Chosen"));
        column->addWidget(tabs);
        column->addWidget(save);
        column->addWidget(chosen);
        // The click starts the coroutine and returns at its first co_await; the label is set
        // later, once the dialog seam answers.
        connect(save, &QPushButton::clicked, this, [this] { askForFile(); });
    }

    // These are created before the constructor body runs. addTab and the layout reparent them, so
    // the screen owns and deletes all of them.
    QTabWidget* tabs = new QTabWidget;
    QWidget* first = new QWidget;
    QWidget* second = new QWidget;
    QPushButton* save = new QPushButton(QStringLiteral("Save"));
    QLabel* chosen = new QLabel;

protected:
    // This screen has nothing to reload, so refresh() does nothing.
    void refresh() override {}

private:
    QCoro::Task<> askForFile() {
        // The screen can be deleted while the dialog is awaited; the QPointer becomes null then,
        // and the check after the co_await skips touching `chosen`.
        QPointer<PlainScreen> self = this;
        FileDialogRequest request;
        request.kind = FileDialogRequest::Kind::save;
        request.title = QStringLiteral("Back-UP");
        request.suggestedName = QStringLiteral("860.json");
        request.extensions = QStringList{QStringLiteral("json")};
        const std::optional<QString> path = co_await Seams::fileDialogs().choose(this, request);
        if (!self) co_return;
        // An empty optional means the dialog was cancelled, and it shows as "(cancelled)".
        chosen->setText(path ? *path : QStringLiteral("(cancelled)"));
    }
};

// Designated initializers must follow the declaration order of TrackerData's fields, so every
// field is listed in that order, even the empty ones.
TrackerDataPtr serverDevice() {
    return TrackerData::create({.imei = QStringLiteral("860000000000001"),
                                .version = QStringLiteral("TR10 / 1.2.3"),
                                .statuses = {},
                                .sensors = {},
                                .source = QStringLiteral("SERVER"),
                                .description = {},
                                .folder = {},
                                .status = QStringLiteral("online"),
                                .timestamp = {},
                                .uuid = QStringLiteral("u-1")});
}

}  // namespace

class TestScreenHarness : public QObject {
    Q_OBJECT
private slots:
    // The device is opened from a screen (or a widget of its second tab) while the status read
    // waits 300 ms; meanwhile the screen is covered, popped, replaced or deleted.
    void flowAcrossAWait_data() {
        // meanwhile is what happens to the screen during the 300 ms status wait, fromTab hands
        // over the screen's second tab page instead of the screen, and opened says whether the
        // management screen must still open.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("fromTab");
        QTest::addColumn<bool>("opened");
        QTest::newRow("covered") << "cover" << false << true;
        QTest::newRow("tab not current, covered") << "cover" << true << true;
        QTest::newRow("popped") << "pop" << false << false;
        QTest::newRow("replaced") << "replace" << false << false;
        QTest::newRow("deleted") << "delete" << false << false;
        QTest::newRow("tab of a deleted screen") << "delete" << true << false;
    }
    void flowAcrossAWait() {
        QFETCH(QString, meanwhile);
        QFETCH(bool, fromTab);
        QFETCH(bool, opened);
        ScreenHarness h({.deviceServer = true});
        QVERIFY(h.deviceServer());
        h.data().userInfo.token = QStringLiteral("tok");
        testbed::FakeDeviceServer& server = *h.deviceServer();
        // Only the status reply is delayed, by 300 ms; this gives the window in which the screen
        // is covered, popped, replaced or deleted. The other four routes answer at once.
        server.setRoute("GET", "/api/status", CannedReply::json(fixture("status_ok.json")).after(300ms));
        server.setRoute("GET", "/api/settings", CannedReply::json(fixture("settings_ok.json")));
        server.setRoute("GET", "/api/sensors", CannedReply::json(fixture("sensors_ok.json")));
        server.setRoute("GET", "/api/values", CannedReply::json(fixture("values_ok.json")));
        server.setRoute("GET", "/api/keys", CannedReply::json(fixture("keys_ok.json")));
        QList<QObject*> managementOver;
        // Records each object the management screen is opened over; the list stays empty when the
        // flow stops after its wait.
        h.bridge().managementScreen = [&](QObject* screen) { managementOver << screen; };

        h.push(new PlainScreen(QStringLiteral("root")));
        auto* screen = h.push(new PlainScreen(QStringLiteral("devices")));
        // The first tab added becomes current, so `second` is a page in a tab that is not current.
        QObject* handed = fromTab ? static_cast<QObject*>(screen->second) : screen;
        // It becomes null if `handed` is destroyed, which also happens to the tab page when its
        // screen is deleted.
        QPointer<QObject> watched = handed;

        bool done = false;
        auto open = [&]() -> QCoro::Task<> {
            co_await h.data().tapDevice(handed, serverDevice());
            done = true;
        };
        // The task runs up to its first suspension and returns; waitUntil() below drives the event
        // loop that resumes it.
        open();
        // Waiting for the status request to reach the server makes sure the step below happens
        // during the delayed reply, not before the request is sent.
        QVERIFY(h.waitUntil([&] { return !server.requestsTo("/api/status").isEmpty(); }));
        QVERIFY(h.overlayShown());
        QCOMPARE(h.overlayText(), QStringLiteral("Please, wait a moment"));

        if (meanwhile == "cover")
            h.push(new PlainScreen(QStringLiteral("cover")));
        else if (meanwhile == "pop")
            QVERIFY(h.navigator().pop());
        else if (meanwhile == "replace")
            h.navigator().replace(new PlainScreen(QStringLiteral("other")));
        else
            delete screen;
        // tapDevice() must complete in every row, even after its screen has been popped, replaced
        // or deleted.
        QVERIFY(h.waitUntil([&] { return done; }));

        QVERIFY(!h.overlayShown());
        // Only a covered screen, whether handed directly or through a tab that is not current,
        // gets the management screen, exactly once and over the same object. In no row does a
        // toast appear.
        QCOMPARE(managementOver.size(), opened ? 1 : 0);
        if (opened) QCOMPARE(managementOver.first(), handed);
        QCOMPARE(h.toastText(), QString());
        if (meanwhile == "delete") QVERIFY(!watched);
    }

    // A device that cannot be read from a covered screen still ends in its toast.
    void coveredScreenGetsItsToast() {
        ScreenHarness h({.deviceServer = true});
        h.data().userInfo.token = QStringLiteral("tok");
        // The error reply comes after 200 ms, after the cover has been pushed.
        h.deviceServer()->setRoute("GET", "/api/status", CannedReply::errorBody().after(200ms));
        auto* screen = h.push(new PlainScreen(QStringLiteral("devices")));
        bool done = false;
        auto open = [&]() -> QCoro::Task<> {
            co_await h.data().tapDevice(screen, serverDevice());
            done = true;
        };
        open();
        // The cover is pushed right after the tap, while the status request is still waiting for
        // its reply.
        h.push(new PlainScreen(QStringLiteral("cover")));
        QVERIFY(h.waitUntil([&] { return done; }));
        // The covered screen still receives the read error as a toast, and the wait overlay is
        // gone.
        QCOMPARE(h.toastText(), QStringLiteral("The problem with receiving data from the server"));
        QVERIFY(!h.overlayShown());
    }

    void fileDialogSeamAnswersSave() {
        ScreenHarness h;
        h.push(new PlainScreen(QStringLiteral("backup")));
        // One answer is queued and the first click uses it up, which is why the second click below
        // finds none.
        h.files().answerNext(QStringLiteral("/tmp/chosen.json"));
        QVERIFY(h.click("backupSave"));
        auto* chosen = h.find<QLabel>("backupChosen");
        QVERIFY(chosen);
        // QTRY_COMPARE is needed because the label is set only after the coroutine resumes in the
        // event loop.
        QTRY_COMPARE(chosen->text(), QStringLiteral("/tmp/chosen.json"));
        // Without an answer queued the dialog is cancelled.
        QVERIFY(h.click("backupSave"));
        QTRY_COMPARE(chosen->text(), QStringLiteral("(cancelled)"));

        // Both dialog requests are recorded, the cancelled one included.
        const QList<FileDialogRequest> asked = h.files().requests();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.first().kind, FileDialogRequest::Kind::save);
        QCOMPARE(asked.first().title, QStringLiteral("Back-UP"));
        QCOMPARE(asked.first().suggestedName, QStringLiteral("860.json"));
        QCOMPARE(asked.first().extensions, QStringList{"json"});
    }

    // The seams are the harness's while it lives and the production ones after.
    void seamsArePutBack() {
        {
            ScreenHarness h;
            h.setPollPeriod(20ms);
            QCOMPARE(Seams::pollPeriod(), 20ms);
            Seams::clipboard().setText(QStringLiteral("copied"));
            QCOMPARE(h.clipboard().text(), QStringLiteral("copied"));
            // The harness's opener records the URL and reports success instead of opening
            // anything.
            QVERIFY(Seams::urlOpener().open(QUrl(QStringLiteral("https://example.invalid/panel"))));
            QCOMPARE(h.urls().opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/panel"))});
            QList<AppLifecycleState> heard;
            QObject listener;
            // `listener` is the connection's context object, so the connection ends when the block
            // closes.
            connect(&Seams::lifecycle(), &AppLifecycle::changed, &listener, [&](AppLifecycleState s) { heard << s; });
            h.lifecycle(AppLifecycleState::inactive);
            h.lifecycle(AppLifecycleState::resumed);
            QCOMPARE(heard, (QList<AppLifecycleState>{AppLifecycleState::inactive, AppLifecycleState::resumed}));
        }
        // Once the harness is destroyed, the poll period is back to the default, and the file
        // dialogs and clipboard are no longer the testbed's scripted and in-memory ones.
        QCOMPARE(Seams::pollPeriod(), Seams::kDefaultPollPeriod);
        QVERIFY(dynamic_cast<testbed::ScriptedFileDialogs*>(&Seams::fileDialogs()) == nullptr);
        QVERIFY(dynamic_cast<testbed::MemoryClipboard*>(&Seams::clipboard()) == nullptr);
    }
};

QTEST_MAIN(TestScreenHarness)
#include "tst_screenharness.moc"
