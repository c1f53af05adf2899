// Toasts: one at a time, a new one replacing the shown one with a new full duration, the fade
// out, and the colours and place of the pill.

#include "kit/AppTheme.h"
#include "kit/LayerHost.h"
#include "kit/LocaleSource.h"
#include "kit/RootView.h"
#include "kit/Toast.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

using namespace morvel;

namespace {

QList<ToastWidget*> toastsOf(QWidget* root) {
    QList<ToastWidget*> out;
    for (ToastWidget* t : root->findChildren<ToastWidget*>())
        if (!t->isHidden()) out.append(t);
    return out;
}

struct Fixture {
    SimpleLocaleSource locale{QStringLiteral("en")};
    RootView root{locale, QStringLiteral("t")};
    QWidget* screen = new QWidget;
    Fixture() {
        root.layers()->insert(screen, Layer::screens);
        root.resize(800, 600);
        root.show();
    }
};

}  // namespace

class TestToast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::current().apply(*qApp); }

    void secondToastReplacesTheFirst() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.root));
        QElapsedTimer clock;
        clock.start();
        showToast(f.screen, QStringLiteral("first"), ToastType::success, std::chrono::milliseconds(1500));
        QTest::qWait(500);
        showToast(f.screen, QStringLiteral("second"), ToastType::error, std::chrono::milliseconds(1500));
        QCOMPARE(toastsOf(&f.root).size(), 1);
        ToastWidget* toast = toastsOf(&f.root).first();
        QCOMPARE(toast->text(), QStringLiteral("second"));
        QCOMPARE(toast->type(), ToastType::error);
        QVERIFY(toast->opacity() < 0.5);  // the entry starts again
        QPointer<ToastWidget> watched = toast;
        // Past the first toast's end (1.5 s + 0.2 s fade): still there, fully shown.
        QTest::qWait(int(1800 - clock.elapsed()));
        QVERIFY(watched);
        QCOMPARE(toastsOf(&f.root).size(), 1);
        QVERIFY(!watched->isDismissing());
        QCOMPARE(watched->opacity(), 1.0);
        // Gone about 2 s after the start, plus the fade.
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 3000);
        QVERIFY2(clock.elapsed() >= 2000 + 200, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(toastsOf(&f.root).isEmpty());
        QCOMPARE(ToastOverlayManager::shared().current(), nullptr);
    }

    void twoToastsInOneTurn() {
        Fixture f;
        showToast(f.screen, QStringLiteral("a"), ToastType::info);
        showToast(f.screen, QStringLiteral("b"), ToastType::warning);
        QCOMPARE(toastsOf(&f.root).size(), 1);
        QCOMPARE(toastsOf(&f.root).first()->text(), QStringLiteral("b"));
        QElapsedTimer clock;
        clock.start();
        QPointer<ToastWidget> toast = toastsOf(&f.root).first();
        QTRY_VERIFY_WITH_TIMEOUT(toast && toast->isDismissing(), 3000);
        QVERIFY(clock.elapsed() >= 1450);  // the default duration
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), 1000);
    }

    // A toast whose screen closes while it shows still fades out and is removed.
    void screenClosedWhileShown() {
        Fixture f;
        showToast(f.screen, QStringLiteral("a"), ToastType::info, std::chrono::milliseconds(300));
        QPointer<ToastWidget> toast = ToastOverlayManager::shared().current();
        QVERIFY(toast);
        delete f.screen;
        QTRY_VERIFY(toast && toast->isDismissing());
        QTRY_VERIFY(toast.isNull());
    }

    // The window closes under the toast: the next toast is a new one in the new window.
    void windowClosedWhileShown() {
        auto* f = new Fixture;
        showToast(f->screen, QStringLiteral("a"), ToastType::info);
        delete f;
        QCOMPARE(ToastOverlayManager::shared().current(), nullptr);
        Fixture g;
        showToast(g.screen, QStringLiteral("b"), ToastType::info);
        QCOMPARE(toastsOf(&g.root).size(), 1);
        QCOMPARE(toastsOf(&g.root).first()->text(), QStringLiteral("b"));
    }

    void pillColourAndPlace_data() {
        QTest::addColumn<ToastType>("type");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("success") << ToastType::success << QRgb(0xFF10B981);
        QTest::newRow("info") << ToastType::info << QRgb(0xFF4BAEDC);
        QTest::newRow("warning") << ToastType::warning << QRgb(0xFFFB923C);
        QTest::newRow("error") << ToastType::error << QRgb(0xFFDA1D3D);
    }
    void pillColourAndPlace() {
        QFETCH(ToastType, type);
        QFETCH(QRgb, colour);
        Fixture f;
        showToast(f.screen, QStringLiteral("Copied successfully"), type);
        ToastWidget* toast = ToastOverlayManager::shared().current();
        QTRY_COMPARE(toast->opacity(), 1.0);
        const QRect pill = toast->pillRect();
        QCOMPARE(pill.bottom() + 1, toast->height() - 50);
        QVERIFY(qAbs(pill.center().x() - toast->width() / 2) <= 1);
        const QImage image = toast->grab().toImage();
        QCOMPARE(image.pixelColor(pill.left() + 12, pill.center().y()).rgb(), colour);
        // Mouse events pass through to the screens.
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

QTEST_MAIN(TestToast)
#include "tst_toast.moc"
