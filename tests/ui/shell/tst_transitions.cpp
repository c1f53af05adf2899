// The fade a screen comes in with: each frame shows the screen as it is at that moment with the
// frame's opacity over what lies below, a frame that only changes the opacity paints none of the
// screen's widgets again, the effect is gone at the end, and a screen deleted mid-fade takes its
// fade with it.

#include "ui/shell/Transitions.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>

using namespace morvel;

namespace {

const QColor kBelow(0, 200, 0);

// A plain coloured square that counts its paints.
class Swatch : public QWidget {
public:
    Swatch(QColor color, QWidget* parent) : QWidget(parent), color(color) { setGeometry(10, 10, 40, 40); }
    QColor color;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), color);
    }
};

// A window of the colour below, and on it the faded screen: a swatch on a white ground.
struct Fixture {
    Fixture() {
        window.resize(200, 100);
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, kBelow);
        window.setPalette(p);
        screen = new QWidget(&window);
        screen->setGeometry(0, 0, 200, 100);
        screen->setAutoFillBackground(true);
        QPalette white = screen->palette();
        white.setColor(QPalette::Window, Qt::white);
        screen->setPalette(white);
        swatch = new Swatch(Qt::red, screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Starts the fade and holds it still at the given share of its time.
    void fade(double at) {
        effect = fadeIn(screen, 1000);
        animation = effect->findChild<QPropertyAnimation*>();
        QVERIFY(animation);
        animation->pause();
        seek(at);
    }
    void seek(double at) { animation->setCurrentTime(int(1000 * at)); }

    // What the window shows after its next frame.
    QImage frame() {
        QCoreApplication::processEvents();
        window.repaint();
        return window.screen()->grabWindow(window.winId()).toImage();
    }

    QWidget window;
    QPointer<QWidget> screen;
    Swatch* swatch = nullptr;
    QPointer<FadeEffect> effect;
    QPointer<QPropertyAnimation> animation;
};

QColor blend(QColor over, QColor under, double opacity) {
    return QColor::fromRgbF(float(over.redF() * opacity + under.redF() * (1 - opacity)),
                            float(over.greenF() * opacity + under.greenF() * (1 - opacity)),
                            float(over.blueF() * opacity + under.blueF() * (1 - opacity)));
}

bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

#define COMPARE_COLOR(actual, expected)                                                                                \
    QVERIFY2(near(actual, expected),                                                                                   \
             qPrintable(QStringLiteral("%1, expected %2").arg((actual).name(), (expected).name())))

}  // namespace

class TestTransitions : public QObject {
    Q_OBJECT
private slots:
    // A change inside the screen in the middle of the fade shows in the very next frame; frames that
    // only change the opacity paint the screen's widgets no more.
    void eachFrameShowsTheScreenAsItIs_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("a child repainted in a new colour") << 0 << QPoint(20, 20) << QColor(Qt::blue);
        QTest::newRow("a child hidden") << 1 << QPoint(20, 20) << QColor(Qt::white);
        QTest::newRow("a child added") << 2 << QPoint(120, 50) << QColor(Qt::black);
        QTest::newRow("the screen's ground changed") << 3 << QPoint(120, 50) << QColor(Qt::yellow);
        QTest::newRow("the screen moved") << 4 << QPoint(75, 20) << QColor(Qt::red);
    }
    void eachFrameShowsTheScreenAsItIs() {
        QFETCH(int, change);
        QFETCH(QPoint, at);
        QFETCH(QColor, expected);
        Fixture f;
        f.fade(0.5);
        QImage shot = f.frame();
        COMPARE_COLOR(shot.pixelColor(20, 20), blend(Qt::red, kBelow, 0.5));
        COMPARE_COLOR(shot.pixelColor(120, 50), blend(Qt::white, kBelow, 0.5));
        const int paints = f.swatch->paints;
        const int pictures = f.effect->pictures();
        QVERIFY(paints >= 1);

        // Frames of the opacity alone draw the kept picture.
        for (double t : {0.6, 0.7, 0.75}) {
            f.seek(t);
            shot = f.frame();
        }
        COMPARE_COLOR(shot.pixelColor(20, 20), blend(Qt::red, kBelow, 0.75));
        QCOMPARE(f.swatch->paints, paints);
        QCOMPARE(f.effect->pictures(), pictures);

        switch (change) {
        case 0:
            f.swatch->color = Qt::blue;
            f.swatch->update();
            break;
        case 1:
            f.swatch->hide();
            break;
        case 2: {
            auto* added = new Swatch(Qt::black, f.screen);
            added->setGeometry(100, 30, 40, 40);
            added->show();
            break;
        }
        case 4:
            f.screen->move(50, 0);
            break;
        case 3: {
            QPalette p = f.screen->palette();
            p.setColor(QPalette::Window, Qt::yellow);
            f.screen->setPalette(p);
            break;
        }
        }
        f.seek(0.8);
        shot = f.frame();
        COMPARE_COLOR(shot.pixelColor(at), blend(expected, kBelow, 0.8));
        QCOMPARE(f.effect->pictures(), pictures + 1);
    }

    // At the end of the fade the effect is gone and the screen is drawn as it is, fully opaque; a
    // fade at its start shows only what lies below.
    void theFadeEnds() {
        Fixture f;
        const int before = f.swatch->paints;
        f.fade(0);
        COMPARE_COLOR(f.frame().pixelColor(20, 20), kBelow);
        QCOMPARE(f.swatch->paints, before);
        f.seek(0.5);
        f.frame();
        f.animation->resume();
        f.seek(1.0);
        QTRY_VERIFY(!f.screen->graphicsEffect());
        QVERIFY(!f.effect);
        const QImage shot = f.frame();
        COMPARE_COLOR(shot.pixelColor(20, 20), QColor(Qt::red));
        COMPARE_COLOR(shot.pixelColor(120, 50), QColor(Qt::white));
    }

    // Another effect set on the screen before the fade is over stays when the fade ends.
    void aLaterEffectOutlivesTheFade() {
        Fixture f;
        f.fade(0.5);
        f.frame();
        auto* other = new QGraphicsOpacityEffect;
        f.screen->setGraphicsEffect(other);
        QVERIFY(!f.effect);
        f.frame();
        QCOMPARE(f.screen->graphicsEffect(), other);
    }

    // The screen deleted in the middle of its fade, with frames still to come: its effect and
    // animation go with it.
    void theScreenDeletedMidFade() {
        Fixture f;
        f.fade(0.3);
        f.frame();
        f.animation->resume();
        delete f.screen.data();
        QVERIFY(!f.effect);
        QVERIFY(!f.animation);
        const QImage shot = f.frame();
        COMPARE_COLOR(shot.pixelColor(20, 20), kBelow);
        QTest::qWait(50);
    }
};

QTEST_MAIN(TestTransitions)
#include "tst_transitions.moc"
