// The loading overlay: one layer at a time, show/show/hide/hide/show, input blocked under it,
// focus given back, and its place among the window's layers.

#include "Animations.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/LayerHost.h"
#include "ui/kit/PopupShape.h"
#include "ui/kit/LoadingScreen.h"
#include "ui/kit/LocaleSource.h"
#include "ui/kit/RootView.h"
#include "ui/kit/Toast.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QShortcut>
#include <QTimer>
#include <QMenu>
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

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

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

    // The box fits a short text on one line, within its limits of 160 to 300 wide, and shows no
    // scroll bar; a text taller than the limit of 150 scrolls, with the application's thin scroll bar.
    void boxAsDrawn_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("en wait") << "Please, wait a moment" << false;
        QTest::newRow("uk wait") << QString::fromUtf8("Зачекайте, будь ласка") << false;
        QTest::newRow("password check") << "Password verification" << false;
        QTest::newRow("two lines") << "Waiting for the reboot\nPassword verification" << false;
        // Past 150 high the box stays 150 high and its column scrolls.
        QTest::newRow("six lines") << "One\nTwo\nThree\nFour\nFive\nSix" << true;
        QTest::newRow("long, wrapped")
            << "Sensor data has not been scanned yet or is missing.\nTry starting a scanning "
               "using the button. Make sure that the sensors are connected and powered."
            << true;
        QTest::newRow("higher than the window") << QStringLiteral("Line\n").repeated(40) + "Last" << true;
    }
    void boxAsDrawn() {
        QFETCH(QString, text);
        QFETCH(bool, scrolls);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.root));
        LoadingScreen::shared().show(f.button, text);
        QVERIFY(testbed::waitForAnimations());  // past the dimming
        const QImage image = f.root.grab().toImage();
        const AppTheme& theme = AppTheme::current();
        const QRgb fill = theme.scheme.primaryContainer.rgb();
        // The box's extent: its fill through the middle of the window, below its round corners.
        const int cx = image.width() / 2;
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(cx, y) == fill) {
                if (top < 0) top = y;
                bottom = y;
            }
        QVERIFY(top >= 0);
        const int row = top + 12;
        int left = cx, right = cx;
        while (left > 0 && image.pixel(left - 1, row) == fill) --left;
        while (right + 1 < image.width() && image.pixel(right + 1, row) == fill) ++right;
        const int width = right - left + 1, height = bottom - top + 1;
        QVERIFY2(width >= 160 && width <= 300, qPrintable(QString::number(width)));
        const int highest = 150;
        QVERIFY2(height <= highest, qPrintable(QString::number(height)));

        // The text: dark pixels below the spinner (10 + 36 + 20 under the padding of 16).
        const QFontMetrics metrics(theme.font(TextStyle::bodyMedium));
        QRect ink;
        for (int y = top + 16 + 66; y <= bottom - 16; ++y)
            for (int x = left + 16; x <= right - 16; ++x)
                if (qGray(image.pixel(x, y)) < 110) ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        // Right of the spinner, down the column beside the box's right padding: a scroll bar is
        // all that may be drawn there.
        QList<int> barColumns;
        QRgb handle = fill;
        for (int x = right - 16 - 8; x <= right - 16; ++x)
            for (int y = top + 16; y < top + 16 + 60; ++y)
                if (image.pixel(x, y) != fill) {
                    if (barColumns.isEmpty() || barColumns.last() != x) barColumns.append(x);
                    // The handle's colour: where it differs most from the box (inside its edge).
                    if (distance(image.pixel(x, y), fill) > distance(handle, fill)) handle = image.pixel(x, y);
                }
        if (!scrolls) {
            const QStringList lines = text.split(QLatin1Char('\n'));
            int longest = 0;
            for (const QString& l : lines) longest = std::max(longest, metrics.horizontalAdvance(l));
            // Every line drawn whole on a line of its own (where none wraps), and the box as high
            // as they are: the last line ends above the box's padding, where a cut one would end.
            if (longest <= 300 - 32) {
                QVERIFY2(ink.height() <= lines.size() * metrics.lineSpacing(),
                         qPrintable(QString::number(ink.height())));
                QVERIFY2(ink.width() >= longest - 6,
                         qPrintable(QStringLiteral("%1 of %2").arg(ink.width()).arg(longest)));
            }
            QVERIFY2(ink.bottom() < bottom - 16,
                     qPrintable(QStringLiteral("text to %1, box to %2").arg(ink.bottom()).arg(bottom)));
            QVERIFY2(barColumns.isEmpty(), "a scroll bar is drawn");
        } else {
            QCOMPARE(height, highest);
            QVERIFY2(!barColumns.isEmpty() && barColumns.size() <= AppTheme::kScrollBarExtent,
                     qPrintable(QString::number(barColumns.size())));
            // The application's one scroll bar look: its handle, not a colour of the overlay's own.
            const QColor themed = theme.scrollHandle;
            QVERIFY2(distance(handle, themed.rgb()) < 30, qPrintable(QColor(handle).name()));
        }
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

    // A rounded popup keeps a rounded window shape at every size: its corners are cut away,
    // so nothing black shows there where no compositor blends a translucent window.
    void popupCornersCutAway() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.root));
        QMenu menu(&f.root);
        menu.setAttribute(Qt::WA_TranslucentBackground);
        menu.addAction(QStringLiteral("Copy the IMEI"));
        keepRoundedShape(&menu, 15);
        menu.popup(f.root.mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        for (const QString& more : {QStringLiteral("Copy the version"), QStringLiteral("Copy the description")}) {
            const QRegion shape = menu.mask();
            const QRect r = menu.rect();
            QVERIFY(!shape.isEmpty());
            for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                QVERIFY2(!shape.contains(corner), qPrintable(QDebug::toString(corner)));
            QVERIFY(shape.contains(r.center()));
            QVERIFY(shape.contains(QPoint(r.center().x(), r.top() + 1)));
            QVERIFY(shape.contains(QPoint(r.left() + 1, r.center().y())));
            menu.addAction(more);  // a taller menu: the shape follows
            menu.resize(menu.sizeHint());
        }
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
