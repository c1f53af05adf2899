// The loading overlay: one layer at a time, show/show/hide/hide/show, input blocked under it,
// focus given back, and its place among the window's layers.

#include "kit/AppTheme.h"
#include "kit/LayerHost.h"
#include "kit/LoadingScreen.h"
#include "kit/LocaleSource.h"
#include "kit/RootView.h"
#include "kit/Toast.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QShortcut>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace morvel;

namespace {

struct Fixture {
    SimpleLocaleSource locale{QStringLiteral("en")};
    RootView root{locale, QStringLiteral("t")};
    QWidget* page = new QWidget;
    QLineEdit* field = new QLineEdit(page);
    QPushButton* button = new QPushButton(QStringLiteral("Go"), page);

    Fixture() {
        auto* column = new QVBoxLayout(page);
        column->addWidget(field);
        column->addWidget(button);
        root.layers()->insert(page, Layer::screens);
        root.resize(800, 600);
        root.show();
    }

    QList<LoadingOverlay*> overlays() const { return root.findChildren<LoadingOverlay*>(); }
};

}  // namespace

class TestOverlay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::current().apply(*qApp); }
    void cleanup() { LoadingScreen::shared().hide(); }

    void showShowHideHideShow() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.root));
        LoadingScreen& loading = LoadingScreen::shared();
        loading.hide();  // nothing shown: nothing happens
        QVERIFY(!loading.isShown());

        loading.show(f.button, QStringLiteral("Please, wait a moment"));
        QCOMPARE(f.overlays().size(), 1);
        QPointer<LoadingOverlay> first = f.overlays().first();
        QCOMPARE(first->text(), QStringLiteral("Please, wait a moment"));
        QCOMPARE(first->geometry(), f.root.layers()->rect());

        loading.show(f.button, QStringLiteral("Password verification"));
        QCOMPARE(f.overlays().size(), 1);
        QCOMPARE(f.overlays().first(), first.data());
        QCOMPARE(first->text(), QStringLiteral("Password verification"));

        loading.hide();
        QVERIFY(!loading.isShown());
        QVERIFY(!first || first->isHidden());
        QTRY_VERIFY(first.isNull());
        loading.hide();
        QVERIFY(f.overlays().isEmpty());

        loading.show(f.button, QStringLiteral("Waiting for the reboot"));
        QCOMPARE(f.overlays().size(), 1);
        QCOMPARE(f.overlays().first()->text(), QStringLiteral("Waiting for the reboot"));
        QVERIFY(loading.isShown());
    }

    void closedControllerCannotBeRevived() {
        Fixture f;
        auto controller = LoadingScreen::showOverlay(f.button, QStringLiteral("a"));
        QVERIFY(controller);
        QVERIFY(controller->update(QStringLiteral("b")));
        QCOMPARE(controller->overlay()->text(), QStringLiteral("b"));
        QVERIFY(controller->close());
        QVERIFY(!controller->update(QStringLiteral("c")));
        QVERIFY(controller->close());
    }

    // A window that closes while its overlay is shown: the next show builds a new overlay.
    void overlayGoneWithItsWindow() {
        auto* f = new Fixture;
        LoadingScreen::shared().show(f->button, QStringLiteral("a"));
        delete f;
        QVERIFY(!LoadingScreen::shared().isShown());
        Fixture g;
        LoadingScreen::shared().show(g.button, QStringLiteral("b"));
        QCOMPARE(g.overlays().size(), 1);
        QCOMPARE(g.overlays().first()->text(), QStringLiteral("b"));
    }

    void blocksInputAndGivesFocusBack() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.root));
        QSignalSpy clicks(f.button, &QPushButton::clicked);
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), &f.root);
        QSignalSpy shortcuts(shortcut, &QShortcut::activated);
        f.field->setFocus();
        QTRY_VERIFY(f.field->hasFocus());
        QTest::keyClicks(f.field, QStringLiteral("ab"));

        LoadingScreen::shared().show(f.button, QStringLiteral("Please, wait a moment"));
        QTest::keyClicks(f.field, QStringLiteral("cd"));                      // straight at the field
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ef"));  // wherever the focus is
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(&f.root, Qt::Key_K, Qt::ControlModifier);
        QTest::mouseClick(f.root.window(), Qt::LeftButton, {},
                          f.root.mapTo(f.root.window(), f.button->geometry().center()));
        QCOMPARE(f.field->text(), QStringLiteral("ab"));
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(shortcuts.count(), 0);
        QVERIFY(!f.field->hasFocus());

        LoadingScreen::shared().hide();
        QTRY_VERIFY(f.field->hasFocus());
        QTest::keyClicks(f.field, QStringLiteral("g"));
        QCOMPARE(f.field->text(), QStringLiteral("abg"));
        QTest::mouseClick(f.button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);

        // Even events sent straight to a widget under the overlay are dropped.
        LoadingScreen::shared().show(f.button, QStringLiteral("again"));
        QTest::mouseClick(f.button, Qt::LeftButton);
        QTest::keyClicks(f.field, QStringLiteral("h"));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(f.field->text(), QStringLiteral("abg"));
        QVERIFY(!f.button->hasFocus());
    }

    // The guard of a flow: the one overlay shown at its start with the text, its text changed in
    // place, and hidden on every way out of the flow that holds it.
    void guardHidesOnEveryWayOut_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("end") << "end";
        QTest::newRow("early return") << "return";
        QTest::newRow("exception") << "throw";
        QTest::newRow("released") << "release";
    }
    void guardHidesOnEveryWayOut() {
        QFETCH(QString, way);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.root));
        QPointer<LoadingOverlay> seen;
        QString textAfterChange;
        bool reachedEnd = false;
        QTimer resume;
        resume.setSingleShot(true);
        auto flow = [&]() -> QCoro::Task<> {
            OverlayGuard overlay(f.button, QStringLiteral("Please, wait a moment"));
            seen = f.overlays().value(0);
            resume.start(10);
            co_await qCoro(&resume, &QTimer::timeout);
            overlay.setText(QStringLiteral("Password verification"));
            textAfterChange = seen ? seen->text() : QString();
            if (way == "return") co_return;
            if (way == "throw") throw std::runtime_error("read failed");
            if (way == "release") {
                overlay.release();
                overlay.setText(QStringLiteral("after the release"));
            }
            reachedEnd = true;
        };
        auto guarded = [&]() -> QCoro::Task<> {
            try {
                co_await flow();
            } catch (const std::exception&) {}
        };
        QCoro::Task<> running = guarded();
        QVERIFY(seen);
        QCOMPARE(seen->text(), QStringLiteral("Please, wait a moment"));
        QVERIFY(LoadingScreen::shared().isShown());
        QTRY_VERIFY(running.isReady());
        QCOMPARE(textAfterChange, QStringLiteral("Password verification"));
        QCOMPARE(reachedEnd, way == "end" || way == "release");
        QVERIFY(!LoadingScreen::shared().isShown());
        QVERIFY(f.overlays().isEmpty() || f.overlays().first()->isHidden());
    }

    // A changed text reaches only an overlay that is shown: a step of a flow never brings up one
    // that nobody will hide.
    void textChangeWithoutOverlayShowsNothing() {
        Fixture f;
        Feedback::current().changeOverlayText(QStringLiteral("Waiting for the reboot"));
        QVERIFY(!LoadingScreen::shared().isShown());
        QVERIFY(f.overlays().isEmpty());
    }

    void layerOrder() {
        Fixture f;
        auto* dialog = new QLabel(QStringLiteral("dialog"));
        f.root.layers()->insert(dialog, Layer::dialogs);
        showToast(f.button, QStringLiteral("toast"), ToastType::info);
        LoadingScreen::shared().show(f.button, QStringLiteral("loading"));
        auto* dialog2 = new QLabel(QStringLiteral("dialog 2"));
        f.root.layers()->insert(dialog2, Layer::dialogs);  // inserted last, still below the overlay
        const QObjectList order = f.root.layers()->children();
        QList<QWidget*> stacked;
        for (QObject* o : order)
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden()) stacked.append(w);
        // children() lists widgets from bottom to top.
        const auto at = [&](const QWidget* w) { return stacked.indexOf(const_cast<QWidget*>(w)); };
        QWidget* overlay = f.overlays().first();
        QWidget* toast = ToastOverlayManager::shared().current();
        QVERIFY(at(f.root.layers()->screenStack()) < at(dialog));
        QVERIFY(at(dialog) < at(dialog2));
        QVERIFY(at(dialog2) < at(overlay));
        QVERIFY(at(overlay) < at(toast));
    }
};

QTEST_MAIN(TestOverlay)
#include "tst_overlay.moc"
