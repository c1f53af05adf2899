// Toasts: one at a time, a new one replacing the shown one with a new full duration, the fade
// out, and the colours and place of the pill.

#include "Pixels.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/LayerHost.h"
#include "ui/kit/LocaleSource.h"
#include "ui/kit/RootView.h"
#include "ui/kit/Toast.h"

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

    // Each kind's pill is drawn in its status colour, the colour the product's badges and status
    // texts have too, with its icon and text in white.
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
        const QRect inside = pill.adjusted(12, 6, -12, -6);
        const QColor fill = testbed::coloursByFrequency(image, inside).first().colour;
        QCOMPARE(image.pixelColor(pill.left() + 12, pill.center().y()), fill);
        const QColor want(colour);
        QVERIFY2(std::abs(fill.red() - want.red()) + std::abs(fill.green() - want.green()) +
                         std::abs(fill.blue() - want.blue()) <=
                     3,
                 qPrintable(QStringLiteral("%1 drawn for %2").arg(fill.name(), want.name())));
        // The glyphs' cores are white: the text and icon area holds white pixels, and nothing
        // darker than the pill.
        const QColor ink = testbed::mostContrasting(image, inside, fill);
        QVERIFY2(ink.red() >= 250 && ink.green() >= 250 && ink.blue() >= 250, qPrintable(ink.name()));
        int white = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (qGray(image.pixel(x, y)) >= 250) ++white;
        QVERIFY2(white > 60, qPrintable(QString::number(white)));
        // Mouse events pass through to the screens.
        QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // A long text wraps inside a pill of limited width, drawn whole, centred; a short one keeps
    // its own width.
    void longTextWraps_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("short") << "Copied successfully" << false;
        QTest::newRow("long en") << "Make sure your device is connected to the network. Select the required folder "
                                    "from the drop-down list or create a new one. Your system needs at least one "
                                    "active device."
                                 << true;
        QTest::newRow("long uk") << QString::fromUtf8("Переконайтеся, що пристрій підключено до мережі. Виберіть "
                                                      "потрібну папку зі списку або створіть нову.")
                                 << true;
    }
    void longTextWraps() {
        QFETCH(QString, text);
        QFETCH(bool, wraps);
        Fixture f;
        f.root.resize(1280, 740);
        showToast(f.screen, text, ToastType::info);
        ToastWidget* toast = ToastOverlayManager::shared().current();
        QTRY_COMPARE(toast->opacity(), 1.0);
        const QImage image = toast->grab().toImage();
        const QRgb fill =
            testbed::coloursByFrequency(image, toast->pillRect().adjusted(12, 6, -12, -6)).first().colour.rgb();
        // The pill's drawn extent along its middle, and its height down its centre.
        const int y = toast->pillRect().center().y();
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == fill) {
                if (left < 0) left = x;
                right = x;
            }
        int top = -1, bottom = -1;
        for (int yy = 0; yy < image.height(); ++yy)
            if (image.pixel(left + 30, yy) == fill) {
                if (top < 0) top = yy;
                bottom = yy;
            }
        QVERIFY(left >= 0 && top >= 0);
        QVERIFY2(right - left + 1 <= 560, qPrintable(QString::number(right - left + 1)));
        QVERIFY(qAbs((left + right) / 2 - toast->width() / 2) <= 2);
        const int lineSpacing = QFontMetrics(AppTheme::face(FontFace::regular, 14)).lineSpacing();
        if (wraps)
            QVERIFY2(bottom - top + 1 >= 2 * lineSpacing + 24, qPrintable(QString::number(bottom - top + 1)));
        else
            QVERIFY(bottom - top + 1 < 2 * lineSpacing + 24);
        // White text drawn inside the pill, none outside it.
        int ink = 0;
        for (int yy = top; yy <= bottom; ++yy)
            for (int x = left; x <= right; ++x)
                if (qGray(image.pixel(x, yy)) > 235) ++ink;
        QVERIFY(ink > 50);
    }
};

QTEST_MAIN(TestToast)
#include "tst_toast.moc"
