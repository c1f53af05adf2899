// The login card's shadow, drawn from an image made once, against what a drop-shadow effect on the
// card draws (blur radius 32, offset 0, 6, black at alpha 40): the shadow alone, pixel for pixel,
// and on the login page itself, wide and narrow.

#include "ui/kit/AppTheme.h"
#include "ui/kit/AppWindow.h"
#include "state/Data.h"
#include "LoopbackAddress.h"
#include "model/FilePathManager.h"
#include "ui/kit/Navigator.h"
#include "ui/kit/RootView.h"
#include "ui/shell/ShellBridge.h"
#include "ui/shell/login/CardShadow.h"
#include "ui/shell/login/LoginPage.h"
#include "ui/shell/login/LoginRules.h"
#include "platform/SecretProtection.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using morvel::testbed::nowhereAddress;
using morvel::testbed::nowhereUrl;

namespace {

const QColor kBackground(0xF5, 0xF8, 0xFC);
const QColor kCard(0xF5, 0xF7, 0xFB);

// A card painted in its colour, with the drop-shadow effect the card once carried, or without.
class Card : public QWidget {
public:
    Card(QWidget* parent, bool withEffect) : QWidget(parent) {
        if (!withEffect) return;
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(32);
        shadow->setOffset(0, 6);
        shadow->setColor(QColor(0, 0, 0, 40));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setBrush(kCard);
        login::paintCardShape(p, QRectF(rect()));
    }
};

// A page in the background colour holding the card at `card`; it paints the kept shadow under the
// card unless the card has the effect.
class Page : public QWidget {
public:
    Page(QSize size, const QRect& at, bool effect, QColor background)
        : card(new Card(this, effect)), effect(effect), background(background) {
        resize(size);
        card->setGeometry(at);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), background);
        if (!effect) login::paintCardShadow(p, card->geometry(), devicePixelRatioF());
    }

private:
    Card* card;
    const bool effect;
    const QColor background;
};

// The largest difference of one colour channel between the two pictures over the pixels of
// `area` that lie outside `card`.
int largestDifferenceAround(const QImage& a, const QImage& b, const QRect& area, const QRect& card) {
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (card.contains(x, y)) continue;
            const QColor ca = a.pixelColor(x, y), cb = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(ca.red() - cb.red()), std::abs(ca.green() - cb.green()),
                                std::abs(ca.blue() - cb.blue())});
        }
    return largest;
}

// The card and 48 px around it: every pixel the shadow reaches.
QRect shadowArea(const QRect& card) { return card.adjusted(-48, -48, 48, 48); }

}  // namespace

class TestCardShadow : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;
    QTemporaryDir prefsDir;

private slots:
    void initTestCase() {
        AppTheme::current().apply(*qApp);
        FilePathManager::setExecutableDirectory(exeDir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("morvel-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_cardshadow"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefsDir.path());
    }

    void keptShadowIsTheEffectsShadow_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide card") << login::kWideCardWidth;
        QTest::newRow("narrow card") << login::kPanelWidth;
    }
    void keptShadowIsTheEffectsShadow() {
        QFETCH(int, width);
        const QSize size(width + 200, login::kCardHeight + 200);
        const QRect card(QPoint(100, 100), QSize(width, login::kCardHeight));
        Page reference(size, card, true, kBackground);
        Page kept(size, card, false, kBackground);
        const QImage a = reference.grab().toImage();
        const QImage b = kept.grab().toImage();
        // The shadow is there at all: darker than the background under the card's bottom edge.
        const QColor under = b.pixelColor(card.center().x(), card.bottom() + 8);
        QVERIFY2(under.lightness() < kBackground.lightness() - 3, qPrintable(under.name()));
        QCOMPARE(b.pixelColor(card.center().x(), card.bottom() + 46), kBackground);
        QCOMPARE(largestDifferenceAround(a, b, QRect(QPoint(0, 0), size), QRect()), 0);
    }

    // A shadow made ahead on a worker (as the start-up gateway asks before the login page is
    // built) is the shadow made when the card is painted.
    void preparedShadowIsTheShadowMadeAtPaint_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide card") << login::kWideCardWidth;
        QTest::newRow("narrow card") << login::kPanelWidth;
    }
    void preparedShadowIsTheShadowMadeAtPaint() {
        QFETCH(int, width);
        const QSize size(width, login::kCardHeight);
        // A pixel ratio that no other case paints at: the shadow drawn is not one kept from before.
        const qreal dpr = 1.5;
        login::prepareCardShadow(size, dpr);
        const QRect card(QPoint(60, 60), size);
        auto canvas = [&] {
            QImage image(size + QSize(120, 120), QImage::Format_ARGB32_Premultiplied);
            image.fill(kBackground);
            return image;
        };
        QImage prepared = canvas();
        {
            QPainter p(&prepared);
            login::paintCardShadow(p, card, dpr);
        }
        QImage madeHere = canvas();
        {
            const login::CardShadowImage shadow = login::cardShadow(size, dpr);
            QPainter p(&madeHere);
            p.drawImage(card.topLeft() + shadow.origin, shadow.image);
        }
        QVERIFY(prepared.pixelColor(card.center().x(), card.bottom() + 8) != kBackground);
        QCOMPARE(prepared, madeHere);
    }

    // The login page draws the shadow under its card, wherever the layout puts the card. The wide
    // card's picture adds a trace of alpha at its rounded corners to what the effect blurred: up
    // to two levels of a channel there.
    void loginPageDrawsTheShadowUnderItsCard_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 1000;
    }
    void loginPageDrawsTheShadowUnderItsCard() {
        QFETCH(int, windowWidth);
        Data data(DataEndpoints{nowhereUrl(), nowhereUrl(), nowhereAddress().toString()});
        data.setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
        data._loadSchemes = []() -> QCoro::Task<> { co_return; };
        data._loadVersions = []() -> QCoro::Task<> { co_return; };
        data.locale = QStringLiteral("en");
        DataLocaleSource locale(data);
        AppWindow window(QStringLiteral("t"));
        auto* root = new RootView(locale, QStringLiteral("t"));
        window.setCentralWidget(root);
        ShellDataUi ui(&data);
        data.setUi(&ui);
        window.resize(windowWidth, 740);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* page = new LoginPage(data, AuthView::login);
        root->navigator()->reset(page);
        QTRY_COMPARE(page->width(), windowWidth);
        QWidget* card = page->findChild<QWidget*>(QStringLiteral("loginCard"));
        QVERIFY(card);
        QTRY_COMPARE(card->width(), windowWidth >= 1230 ? login::kWideCardWidth : login::kPanelWidth);
        QTRY_VERIFY(std::abs(card->geometry().center().x() - page->width() / 2) <= 1);

        const QImage shot = page->grab().toImage();
        const QColor background = shot.pixelColor(2, 2);
        Page reference(page->size(), card->geometry(), true, background);
        const QImage expected = reference.grab().toImage();
        QVERIFY(largestDifferenceAround(shot, expected, shadowArea(card->geometry()), card->geometry()) <= 2);
        data.setUi(nullptr);
    }
};

QTEST_MAIN(TestCardShadow)
#include "tst_cardshadow.moc"
