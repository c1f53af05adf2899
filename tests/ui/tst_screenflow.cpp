// The frame of a screen's flow: one flow at a time on a gate, the overlay gone on every way out,
// a gone screen ending the flow silently, and a failure told only while the screen is shown.

#include "LogCapture.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/LayerHost.h"
#include "ui/kit/LoadingScreen.h"
#include "ui/kit/LocaleSource.h"
#include "ui/kit/Navigator.h"
#include "ui/kit/RootView.h"
#include "ui/kit/Screen.h"
#include "ui/kit/ScreenFlow.h"
#include "ui/kit/Toast.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace morvel;
using morvel::testbed::LogCapture;

namespace {

// Where a flow waits until the test lets it go on.
struct Pause {
    QTimer timer;
    Pause() { timer.setSingleShot(true); }
    QCoro::Task<> wait() { co_await qCoro(&timer, &QTimer::timeout); }
    void release() { timer.start(0); }
};

class Page : public morvel::Screen {
protected:
    void refresh() override {}
};

// A window whose navigator holds one page.
struct Fixture {
    SimpleLocaleSource locale{QStringLiteral("en")};
    RootView root{locale, QStringLiteral("t")};
    QPointer<Page> page = new Page;

    Fixture() {
        root.navigator()->reset(page);
        root.resize(800, 600);
        root.show();
    }
    ~Fixture() {
        if (page && !page->parent()) delete page.data();
    }
    bool overlayShown() const { return LoadingScreen::shared().isShown(); }
    int dialogs() { return AppDialogs::openCount(&root); }
    QString toast() const {
        const ToastWidget* t = ToastOverlayManager::shared().current();
        return t ? t->text() : QString();
    }
};

// What happens to the screen while a flow waits: it stays, it is still there but no longer in
// the window, or it is deleted.
enum class Fate { stays, hidden, deleted };

void befall(Fixture& f, Fate what) {
    if (what == Fate::hidden) f.page->setParent(nullptr);
    if (what == Fate::deleted) delete f.page.data();
}

}  // namespace

Q_DECLARE_METATYPE(Fate)
Q_DECLARE_METATYPE(FlowFailure)

class TestScreenFlow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AppTheme::current().apply(*qApp);
        LogCapture::install();
    }
    void init() { LogCapture::clear(); }
    void cleanup() { LoadingScreen::shared().hide(); }

    // A second start while a flow of the same gate runs does nothing, not even later; flows of
    // another gate, or of none, run beside it; once the first has ended the gate takes a new one.
    void oneFlowAtATimeOnAGate_data() {
        QTest::addColumn<bool>("sameGate");
        QTest::addColumn<bool>("noGate");
        QTest::newRow("the same gate") << true << false;
        QTest::newRow("another gate") << false << false;
        QTest::newRow("no gate") << false << true;
    }
    void oneFlowAtATimeOnAGate() {
        QFETCH(bool, sameGate);
        QFETCH(bool, noGate);
        Fixture f;
        FlowGate gate, other;
        Pause pause;
        int firstSteps = 0, secondSteps = 0;
        QCoro::Task<> first = runScreenFlow(f.page, FlowFrame{.gate = &gate}, [&](ScreenFlow&) -> QCoro::Task<> {
            ++firstSteps;
            co_await pause.wait();
        });
        QVERIFY(gate.isBusy());
        FlowFrame second{.gate = noGate ? nullptr : sameGate ? &gate : &other};
        QCoro::Task<> started = runScreenFlow(f.page, second, [&](ScreenFlow&) -> QCoro::Task<> {
            ++secondSteps;
            co_return;
        });
        QCOMPARE(secondSteps, sameGate ? 0 : 1);
        QVERIFY(started.isReady());
        QVERIFY(!other.isBusy());
        pause.release();
        QTRY_VERIFY(first.isReady());
        QVERIFY(!gate.isBusy());
        QCOMPARE(firstSteps, 1);
        QCOMPARE(secondSteps, sameGate ? 0 : 1);  // an ignored start is not run afterwards

        QCoro::Task<> again = runScreenFlow(f.page, FlowFrame{.gate = &gate}, [&](ScreenFlow&) -> QCoro::Task<> {
            ++firstSteps;
            co_return;
        });
        QCOMPARE(firstSteps, 2);
    }

    // Shown by the frame or by the flow, the overlay is gone and the gate free when the flow
    // ends, throws, settles early, or ends because its screen went away.
    void theOverlayGoesOnEveryWayOut_data() {
        QTest::addColumn<bool>("frameOverlay");
        QTest::addColumn<QString>("way");
        for (const bool frameOverlay : {true, false}) {
            const char* by = frameOverlay ? "frame's overlay" : "flow's overlay";
            for (const char* way : {"ends", "throws", "settles", "screen deleted", "screen hidden"})
                QTest::addRow("%s, %s", by, way) << frameOverlay << QString::fromLatin1(way);
        }
    }
    void theOverlayGoesOnEveryWayOut() {
        QFETCH(bool, frameOverlay);
        QFETCH(QString, way);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.root));
        FlowGate gate;
        Pause pause;
        bool overlayAfterSettle = true, reachedEnd = false;
        FlowFrame frame{.gate = &gate, .failure = FlowFailure::none};
        if (frameOverlay) frame.overlay = QStringLiteral("Please, wait a moment");
        QCoro::Task<> flow = runScreenFlow(f.page, frame, [&](ScreenFlow& run) -> QCoro::Task<> {
            if (!frameOverlay) run.showOverlay(QStringLiteral("Please, wait a moment"));
            co_await pause.wait();
            run.endUnlessShown();
            if (way == QLatin1String("throws")) throw std::runtime_error("the reply broke");
            if (way == QLatin1String("settles")) {
                run.settle();
                overlayAfterSettle = LoadingScreen::shared().isShown();
                co_await pause.wait();
            }
            reachedEnd = true;
        });
        QVERIFY(f.overlayShown());
        QCOMPARE(LoadingScreen::shared().controller()->overlay()->text(), QStringLiteral("Please, wait a moment"));
        if (way == QLatin1String("screen deleted")) befall(f, Fate::deleted);
        if (way == QLatin1String("screen hidden")) befall(f, Fate::hidden);
        pause.release();
        if (way == QLatin1String("settles")) {
            QTRY_VERIFY(!overlayAfterSettle);
            QVERIFY(!f.overlayShown());
            QVERIFY(!gate.isBusy());  // free while the flow goes on to tell its outcome
            QVERIFY(!flow.isReady());
            pause.release();
        }
        QTRY_VERIFY(flow.isReady());
        QVERIFY(!f.overlayShown());
        QVERIFY(!gate.isBusy());
        QCOMPARE(reachedEnd, way == QLatin1String("ends") || way == QLatin1String("settles"));
    }

    // After an await, endIfGone ends the flow only when its screen was deleted; endUnlessShown
    // also when it is no longer shown. Either way nothing of the flow or of its frame follows:
    // the screen's busy display is not touched, and nothing is told.
    void aGoneScreenEndsTheFlowSilently_data() {
        QTest::addColumn<bool>("unlessShown");
        QTest::addColumn<Fate>("screen");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("endIfGone, screen stays") << false << Fate::stays << true;
        QTest::newRow("endIfGone, screen hidden") << false << Fate::hidden << true;
        QTest::newRow("endIfGone, screen deleted") << false << Fate::deleted << false;
        QTest::newRow("endUnlessShown, screen stays") << true << Fate::stays << true;
        QTest::newRow("endUnlessShown, screen hidden") << true << Fate::hidden << false;
        QTest::newRow("endUnlessShown, screen deleted") << true << Fate::deleted << false;
    }
    void aGoneScreenEndsTheFlowSilently() {
        QFETCH(bool, unlessShown);
        QFETCH(Fate, screen);
        QFETCH(bool, goesOn);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.root));
        FlowGate gate;
        Pause pause;
        bool wentOn = false;
        QList<std::pair<bool, bool>> busyCalls;  // the gate's flag and the overlay, at each call
        FlowFrame frame{
            .gate = &gate, .overlay = QStringLiteral("busy"), .errorLog = flowErrorLog(QStringLiteral("testFlow"))};
        frame.busyChanged = [&] { busyCalls.append(std::make_pair(gate.isBusy(), LoadingScreen::shared().isShown())); };
        QCoro::Task<> flow = runScreenFlow(f.page, frame, [&](ScreenFlow& run) -> QCoro::Task<> {
            co_await pause.wait();
            if (unlessShown)
                run.endUnlessShown();
            else
                run.endIfGone();
            wentOn = true;
        });
        befall(f, screen);
        pause.release();
        QTRY_VERIFY(flow.isReady());
        QCOMPARE(wentOn, goesOn);
        QVERIFY(!f.overlayShown());
        QVERIFY(!gate.isBusy());
        QCOMPARE(f.dialogs(), 0);
        QVERIFY(!LogCapture::contains(QStringLiteral("testFlow")));
        // Each change of the flag is shown under the overlay; a deleted screen is not called.
        QList<std::pair<bool, bool>> expected{{true, true}};
        if (screen != Fate::deleted) expected.append({false, true});
        QCOMPARE(busyCalls, expected);
    }

    // An exception is logged in every case; the error dialog or the toast follows only while
    // the screen is still shown, after the overlay has gone.
    void aFailureIsToldOnlyWhileTheScreenIsShown_data() {
        QTest::addColumn<FlowFailure>("failure");
        QTest::addColumn<Fate>("screen");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QString>("toast");
        const QString text = QStringLiteral("The device is not connected.");
        QTest::newRow("dialog, screen shown") << FlowFailure::errorDialog << Fate::stays << 1 << QString();
        QTest::newRow("dialog, screen hidden") << FlowFailure::errorDialog << Fate::hidden << 0 << QString();
        QTest::newRow("dialog, screen deleted") << FlowFailure::errorDialog << Fate::deleted << 0 << QString();
        QTest::newRow("toast, screen shown") << FlowFailure::toast << Fate::stays << 0 << text;
        QTest::newRow("toast, screen hidden") << FlowFailure::toast << Fate::hidden << 0 << QString();
        QTest::newRow("toast, screen deleted") << FlowFailure::toast << Fate::deleted << 0 << QString();
        QTest::newRow("log only, screen shown") << FlowFailure::none << Fate::stays << 0 << QString();
    }
    void aFailureIsToldOnlyWhileTheScreenIsShown() {
        QFETCH(FlowFailure, failure);
        QFETCH(Fate, screen);
        QFETCH(int, dialogs);
        QFETCH(QString, toast);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.root));
        Pause pause;
        bool overlayWhenTold = true;
        FlowFrame frame{.overlay = QStringLiteral("busy"),
                        .errorLog = flowErrorLog(QStringLiteral("testFlow")),
                        .failure = failure,
                        .failureText =
                            [&] {
                                overlayWhenTold = LoadingScreen::shared().isShown();
                                return QStringLiteral("The device is not connected.");
                            },
                        .failureToastDuration = std::chrono::seconds(5)};
        QCoro::Task<> flow = runScreenFlow(f.page, frame, [&](ScreenFlow&) -> QCoro::Task<> {
            co_await pause.wait();
            throw std::runtime_error("the reply broke");
        });
        befall(f, screen);
        pause.release();
        QTRY_VERIFY(LogCapture::contains(QStringLiteral("[testFlow] ERROR: the reply broke")));
        QVERIFY(!f.overlayShown());
        QTRY_COMPARE(f.dialogs(), dialogs);
        QCOMPARE(f.toast(), toast);
        if (!toast.isEmpty()) QVERIFY(!overlayWhenTold);
        if (dialogs) {
            QVERIFY(!flow.isReady());  // the runner awaits the dialog
            QVERIFY(AppDialogs::closeTop(f.page, std::nullopt));
        }
        QTRY_VERIFY(flow.isReady());
    }
};

QTEST_MAIN(TestScreenFlow)
#include "tst_screenflow.moc"
