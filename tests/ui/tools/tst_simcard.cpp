// The SIM card screen over the fake device server: its counters, state and limit choices as the
// device's SIM data hold them, the state change and the reset with their requests, a refused
// change put back with its toast, a refused reset, a call that fails by an error, and the limits
// kept in the application when the tab is left.

#include "state/Data.h"
#include "LogCapture.h"
#include "Pixels.h"
#include "ScreenHarness.h"
#include "ui/tools/EmnifyRules.h"
#include "ui/kit/AppWindow.h"
#include "ui/shell/management/Management.h"
#include "ui/tools/EmnifyScreen.h"

#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::EmptyScreen;
using morvel::testbed::LogCapture;
using morvel::testbed::ScreenHarness;

namespace {

const QString kSimId = QStringLiteral("89883030000000000017");

EmnifyInfo simData() {
    EmnifyInfo info;
    info.description = QStringLiteral("ONLINE");
    info.simOperator = QStringLiteral("Kyivstar");
    info.volume = QStringLiteral("87.65432");
    info.volumeTX = QStringLiteral("123456");
    info.volumeRX = QStringLiteral("1234.56");
    info.sms = QStringLiteral("1000000");
    info.smsTX = QStringLiteral("12");
    info.smsRX = QStringLiteral("3");
    info.status = QStringLiteral("Enabled");
    return info;
}

// A subclass whose SIM calls fail by an error.
class FailingEmnifyScreen : public EmnifyScreen {
public:
    using EmnifyScreen::EmnifyScreen;

protected:
    QCoro::Task<bool> sendState(QString, QString) override {
        co_await QCoro::sleepFor(20ms);
        throw std::runtime_error("no network");
    }
    QCoro::Task<bool> sendReset(QString) override {
        co_await QCoro::sleepFor(20ms);
        throw std::runtime_error("no network");
    }
};

struct Rig {
    ScreenHarness h;
    TrackerDataPtr device;
    QPointer<EmnifyScreen> screen;

    explicit Rig(EmnifyInfo info = simData(), const QString& language = QStringLiteral("en"), bool failing = false)
        : h({.deviceServer = true, .language = language}) {
        h.data().userInfo.token = QStringLiteral("acct-token");
        device = TrackerData::create({.imei = QStringLiteral("352000000000073"),
                                      .version = QStringLiteral("K1 / 2.0.5"),
                                      .source = QStringLiteral("SERVER")});
        device->statuses.imsi = kSimId;
        device->emnifyInfo = std::move(info);
        h.data().devices().trackers << device;
        h.data().selectedTracker = device;
        h.push(new EmptyScreen);
        open(failing);
    }
    void open(bool failing = false) {
        screen = h.push(failing ? new FailingEmnifyScreen(h.data()) : new EmnifyScreen(h.data()));
    }
    QComboBox* box(const char* name) { return h.find<QComboBox>(QString::fromLatin1(name), screen); }
    QString text(const char* name) { return h.find<QLabel>(QString::fromLatin1(name), screen)->text(); }
    void pick(const char* name, int index) {
        QComboBox* b = box(name);
        b->setCurrentIndex(index);
        emit b->activated(index);
    }
    // Waits until the screen's flow has ended, noting whether the overlay showed meanwhile.
    bool waitFlow() {
        bool overlay = false;
        h.waitUntil(
            [&] {
                overlay = overlay || h.overlayShown();
                return !screen->isBusy();
            },
            10s);
        return overlay;
    }
};

}  // namespace

class TestSimCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LogCapture::install(); }
    void init() { LogCapture::clear(); }

    void counterText_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two decimals kept") << "87.65"
                                           << "87.65";
        QTest::newRow("more decimals rounded") << "87.65432"
                                               << "87.65";
        QTest::newRow("rounded up") << "0.999"
                                    << "1";
        QTest::newRow("whole number of six digits") << "123456"
                                                    << "123456";
        QTest::newRow("long whole part with decimals") << "1234.56"
                                                       << "1234.56";
        QTest::newRow("one decimal") << "1234.5"
                                     << "1234.5";
        QTest::newRow("a million SMS") << "1000000"
                                       << "1000000";
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("tiny negative is zero") << "-0.001"
                                               << "0";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("not a number") << "n/a"
                                      << "n/a";
        QTest::newRow("decimal comma is no number") << "12,5"
                                                    << "12,5";
    }
    void counterText() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(simCounterText(value), shown);
        // A Ukrainian default locale reads and writes nothing differently.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        const QString inUkrainian = simCounterText(value);
        QLocale::setDefault(before);
        QCOMPARE(inUkrainian, shown);
    }

    void choices_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("index");
        QTest::newRow("enabled") << "enabled" << 0;
        QTest::newRow("Disabled") << "Disabled" << 1;
        QTest::newRow("ENABLED") << "ENABLED" << 0;
        QTest::newRow("suspended") << "suspended" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void choices() {
        QFETCH(QString, status);
        QFETCH(int, index);
        QCOMPARE(simStateIndex(status), index);
        QCOMPARE(limitIndex(kSmsLimits, QStringLiteral("20")), 1);
        QCOMPARE(limitIndex(kTrafficLimits, QStringLiteral("35")), -1);
    }

    // What the screen shows of the SIM data, in both languages.
    void texts_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("uk") << "uk";
    }
    void texts() {
        QFETCH(QString, language);
        EmnifyInfo info = simData();
        info.smsLimit = QStringLiteral("30");
        Rig r(info, language);
        const auto& t = AppLocalizations::forLanguage(language);
        QCOMPARE(r.text("simDataReceived"), QStringLiteral("1234.56 Mb"));
        QCOMPARE(r.text("simDataSent"), QStringLiteral("123456 Mb"));
        QCOMPARE(r.text("simDataTotal"), QStringLiteral("87.65 Mb"));
        QCOMPARE(r.text("simSmsTotal"), QStringLiteral("1000000 SMS"));
        QCOMPARE(r.text("simSmsReceived"), QStringLiteral("3 SMS"));
        QCOMPARE(r.text("smsLimitLabel"), t.smsLimitLabel());
        QCOMPARE(r.text("trafficLimitLabel"), t.trafficLimitLabel());
        QCOMPARE(r.text("chooseTariff"), t.chooseTariff());
        QCOMPARE(r.h.find<QPushButton>(QStringLiteral("simResetButton"), r.screen)->text(), t.resetButton());
        QCOMPARE(r.box("simStateField")->currentText(), t.enabledLabel());
        QCOMPARE(r.box("smsLimitField")->currentText(), QStringLiteral("30 SMS"));
        QCOMPARE(r.box("trafficLimitField")->currentText(), QStringLiteral("30 Mb"));
        auto* op = r.h.find<SimOperatorText>(QStringLiteral("simOperator"), r.screen);
        QCOMPARE(op->simOperator(), QStringLiteral("Kyivstar"));
        // The whole counter stays in view: nothing of it is cut by its block.
        auto* sent = r.h.find<QLabel>(QStringLiteral("simDataSent"), r.screen);
        QVERIFY2(sent->width() >= sent->sizeHint().width(), qPrintable(QStringLiteral("%1 < %2, block %3")
                                                                           .arg(sent->width())
                                                                           .arg(sent->sizeHint().width())
                                                                           .arg(sent->parentWidget()->width())));

        // Nothing of the left panel's texts is drawn past the panel's edge (x 210 in the picture): dark
        // text pixels right of it, beside the tariff text and the SMS counters, would be text run over.
        auto* card = r.h.find<QWidget>(QStringLiteral("emnifyCard"), r.screen);
        const QImage image = card->grab().toImage();
        for (const char* name : {"chooseTariff", "simSmsTotal"}) {
            auto* label = r.h.find<QLabel>(QString::fromLatin1(name), r.screen);
            const QRect band(QPoint(212, label->mapTo(card, QPoint()).y()), QSize(60, label->height()));
            int dark = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x) dark += qGray(image.pixel(x, y)) < 110;
            QVERIFY2(dark == 0, qPrintable(QStringLiteral("%1: %2 dark pixels past the panel").arg(name).arg(dark)));
        }
        // Each drop-down's entries are drawn whole between the padding and the arrow: the text's
        // last dark column lies where its whole width ends, not at a clip edge before it.
        for (const char* name : {"simStateField", "smsLimitField", "trafficLimitField"}) {
            QComboBox* b = r.box(name);
            for (int i = 0; i < b->count(); ++i) {
                b->setCurrentIndex(i);
                const QImage drawn = b->grab().toImage();
                int last = -1;
                for (int x = 0; x < drawn.width() - 28; ++x)
                    for (int y = 8; y < drawn.height() - 8; ++y)
                        if (qGray(drawn.pixel(x, y)) < 110) last = x;
                const int end = 11 + QFontMetrics(b->font()).horizontalAdvance(b->itemText(i));
                QVERIFY2(last >= end - 4 && last < drawn.width() - 28,
                         qPrintable(QStringLiteral("%1: drawn to %2, whole text ends at %3")
                                        .arg(b->itemText(i))
                                        .arg(last)
                                        .arg(end)));
            }
        }
    }

    // The description is drawn in the success colour when online in any case, else the error
    // colour: found among the pixels of the operator text.
    void descriptionColour_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("online");
        QTest::newRow("ONLINE") << "ONLINE" << true;
        QTest::newRow("online") << "online" << true;
        QTest::newRow("offline") << "offline" << false;
        QTest::newRow("other") << "ATTACHED" << false;
    }
    void descriptionColour() {
        QFETCH(QString, description);
        QFETCH(bool, online);
        EmnifyInfo info = simData();
        info.description = description;
        Rig r(info);
        auto* op = r.h.find<SimOperatorText>(QStringLiteral("simOperator"), r.screen);
        QTRY_COMPARE(op->description(), description);
        const QImage image = op->grab().toImage();
        const AppStatusColors colours = AppStatusColors::of(&AppTheme::current());
        const auto count = [&](const QColor& c) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor p = image.pixelColor(x, y);
                    if (std::abs(p.red() - c.red()) < 20 && std::abs(p.green() - c.green()) < 20 &&
                        std::abs(p.blue() - c.blue()) < 20)
                        ++n;
                }
            return n;
        };
        const int success = count(colours.success), error = count(colours.error);
        QVERIFY2(online ? success > 20 && error == 0 : error > 20 && success == 0,
                 qPrintable(QStringLiteral("success %1, error %2").arg(success).arg(error)));
    }

    // Where the tab has the room, the composition is the picture's 810 by 600 with the controls at
    // their places; a narrower tab narrows it to the tab, the right panel's controls moving with
    // their panel and the left panel's staying put.
    void compositionFollowsTheTab() {
        Rig r;
        auto* card = r.h.find<QWidget>(QStringLiteral("emnifyCard"), r.screen);
        auto* reset = r.h.find<QPushButton>(QStringLiteral("simResetButton"), r.screen);
        QTRY_COMPARE(card->size(), QSize(EmnifyScreen::kWidth, EmnifyScreen::kHeight));
        QCOMPARE(r.box("simStateField")->geometry(), QRect(30, 62, 120, 40));
        QCOMPARE(reset->geometry().topLeft(), QPoint(600, 193));
        QCOMPARE(r.screen->rightPanel(), QRect(586, 40, 214, 530));
        // A tab of 700 by 400 (the window's own minimum lifted for it).
        r.h.window().setMinimumSize(0, 0);
        r.h.window().resize(700, 400);
        auto* scroll = r.h.find<QScrollArea>(QStringLiteral("emnifyScroll"), r.screen);
        QTRY_COMPARE(card->width(), scroll->viewport()->width());
        QVERIFY(card->width() < EmnifyScreen::kWidth);
        QCOMPARE(card->height(), EmnifyScreen::kHeight);
        const int dx = card->width() - EmnifyScreen::kWidth;
        QCOMPARE(r.box("simStateField")->geometry(), QRect(30, 62, 120, 40));
        QCOMPARE(reset->geometry().topLeft(), QPoint(600 + dx, 193));
        QCOMPARE(r.box("smsLimitField")->x(), 600 + dx);
        QCOMPARE(r.screen->rightPanel(), QRect(586 + dx, 40, 214, 530));
        // The reset button's own fill colour, drawn.
        const QImage drawn = reset->grab().toImage();
        QCOMPARE(drawn.pixelColor(6, drawn.height() / 2), QColor::fromRgba(0xFF4DAEDC));
    }

    // The three drop-downs, as the card draws them: a white field in a 1 px light grey outline
    // (0xFFD5D8D7) with rounded corners, and one flat arrow at the right end, no native bevel or
    // second arrow beside it.
    void dropDownLook() {
        Rig r;
        auto* card = r.h.find<QWidget>(QStringLiteral("emnifyCard"), r.screen);
        QTRY_COMPARE(card->size(), QSize(EmnifyScreen::kWidth, EmnifyScreen::kHeight));
        const QColor outline = QColor::fromRgba(0xFFD5D8D7);
        for (const char* name : {"simStateField", "smsLimitField", "trafficLimitField"}) {
            QComboBox* b = r.box(name);
            const QImage drawn = card->grab(b->geometry()).toImage();
            const int w = drawn.width(), h = drawn.height();
            const auto near = [&](int x, int y, const QColor& c) {
                return testbed::pixelsNear(drawn, QRect(x, y, 1, 1), c, 24) == 1;
            };
            QVERIFY2(near(0, h / 2, outline) && near(w - 1, h / 2, outline) && near(w / 2, 0, outline) &&
                         near(w / 2, h - 1, outline),
                     name);
            // Rounded: the outline leaves the very corners, and the field inside is white to its edge.
            for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
                QVERIFY2(!near(corner.x(), corner.y(), outline), name);
            for (const QPoint inside : {QPoint(w / 2, 2), QPoint(w / 2, h - 3), QPoint(2, h / 2)})
                QVERIFY2(near(inside.x(), inside.y(), Qt::white), name);
            // The arrow: dark pixels about its middle, 16 from the right end, and none elsewhere in
            // the part it takes.
            const QRect arrow(w - 16 - 6, h / 2 - 4, 12, 8);
            int inArrow = 0, elsewhere = 0;
            for (int y = 2; y < h - 2; ++y)
                for (int x = w - 28; x < w - 2; ++x)
                    if (qGray(drawn.pixel(x, y)) < 160) (arrow.contains(x, y) ? inArrow : elsewhere) += 1;
            QVERIFY2(
                inArrow >= 10 && elsewhere == 0,
                qPrintable(QStringLiteral("%1: %2 arrow pixels, %3 elsewhere").arg(name).arg(inArrow).arg(elsewhere)));
        }
    }

    // In the management screen's column, at the smallest window and the first one, in both
    // languages: the tab does not scroll sideways, and the Reset button and the limits stand inside
    // the right panel, whose border is drawn right of the button, all within the tab's view.
    void fitsTheManagementColumn_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("window");
        for (const char* language : {"en", "uk"}) {
            QTest::addRow("%s minimum", language) << QString::fromLatin1(language) << AppWindow::kMinimumSize;
            QTest::addRow("%s first size", language) << QString::fromLatin1(language) << AppWindow::kInitialSize;
        }
    }
    void fitsTheManagementColumn() {
        QFETCH(QString, language);
        QFETCH(QSize, window);
        ScreenHarness h({.deviceServer = true, .language = language});
        auto device = TrackerData::create({.imei = QStringLiteral("352000000000073"),
                                           .version = QStringLiteral("K1 / 2.0.5"),
                                           .source = QStringLiteral("SERVER")});
        device->statuses.imsi = kSimId;
        device->emnifyInfo = simData();
        h.data().devices().trackers << device;
        h.data().selectedTracker = device;
        h.window().resize(window);
        auto* m = h.push(new Management(h.data()));
        m->selectTab(SidebarTab::emnify);
        QPointer<EmnifyScreen> screen = qobject_cast<EmnifyScreen*>(m->tabScreen());
        QVERIFY(screen);
        auto* scroll = h.find<QScrollArea>(QStringLiteral("emnifyScroll"), screen);
        auto* card = h.find<QWidget>(QStringLiteral("emnifyCard"), screen);
        auto* reset = h.find<QPushButton>(QStringLiteral("simResetButton"), screen);
        QTRY_VERIFY(card->isVisible() && card->width() <= scroll->viewport()->width());
        QTRY_VERIFY2(!scroll->horizontalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("card %1, view %2, tab %3, max %4")
                                    .arg(card->width())
                                    .arg(scroll->viewport()->width())
                                    .arg(screen->width())
                                    .arg(scroll->horizontalScrollBar()->maximum())));
        const QRect panel = screen->rightPanel();
        for (QWidget* w :
             std::initializer_list<QWidget*>{reset, h.find<QWidget>(QStringLiteral("smsLimitField"), screen),
                                             h.find<QWidget>(QStringLiteral("trafficLimitField"), screen),
                                             h.find<QWidget>(QStringLiteral("smsLimitLabel"), screen),
                                             h.find<QWidget>(QStringLiteral("trafficLimitLabel"), screen)})
            QVERIFY2(panel.contains(w->geometry()), qPrintable(QStringLiteral("%1 at %2..%3, panel %4..%5")
                                                                   .arg(w->objectName())
                                                                   .arg(w->geometry().left())
                                                                   .arg(w->geometry().right())
                                                                   .arg(panel.left())
                                                                   .arg(panel.right())));
        const QRect inView(reset->mapTo(scroll->viewport(), QPoint()), reset->size());
        QVERIFY(inView.left() >= 0 && inView.right() < scroll->viewport()->width());
        const QImage image = card->grab().toImage();
        const int y = reset->geometry().center().y();
        int border = -1;
        for (int x = reset->geometry().right() + 2; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 225) border = x;
        QVERIFY2(border > reset->geometry().right(), "no panel border right of the button");
    }

    // The Reset button stands inside the right panel: the panel's border is still drawn to the
    // right of the button on its middle row.
    void resetInsideItsPanel() {
        Rig r;
        auto* card = r.h.find<QWidget>(QStringLiteral("emnifyCard"), r.screen);
        auto* reset = r.h.find<QPushButton>(QStringLiteral("simResetButton"), r.screen);
        const QImage image = card->grab().toImage();
        const int y = reset->geometry().center().y();
        int border = -1;
        for (int x = reset->geometry().right() + 2; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 225) border = x;
        QVERIFY2(border > 0,
                 qPrintable(
                     QStringLiteral("no border right of the button, which ends at %1").arg(reset->geometry().right())));
        QVERIFY(reset->geometry().left() >= 595);
    }

    // The picture's decoration (the halo round the card, the connectors, the signal arcs) stays
    // off the panels' borders: along the straight part of each panel's inner edge the border's
    // grey is drawn unbroken, where the tab has the room and where it narrows the composition.
    void decorationOffThePanelBorders_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("full width") << QSize();
        QTest::newRow("narrowed") << QSize(700, 400);
    }
    void decorationOffThePanelBorders() {
        QFETCH(QSize, window);
        Rig r;
        auto* card = r.h.find<QWidget>(QStringLiteral("emnifyCard"), r.screen);
        QTRY_COMPARE(card->size(), QSize(EmnifyScreen::kWidth, EmnifyScreen::kHeight));
        if (window.isValid()) {
            r.h.window().setMinimumSize(0, 0);
            r.h.window().resize(window);
            QTRY_VERIFY(card->width() < EmnifyScreen::kWidth);
        }
        const QImage image = card->grab().toImage();
        const QColor border = QColor::fromRgb(0xC0C7CD);
        // The border is 2 wide about the panel's edge; its corners are rounded with a radius of 24.
        const QRect right = r.screen->rightPanel(), left(14, 40, 196, 530);
        const auto breaks = [&](int x, const QRect& panel) {
            QList<int> rows;
            for (int y = panel.top() + 26; y <= panel.bottom() - 26; ++y)
                if (testbed::pixelsNear(image, QRect(x - 1, y, 2, 1), border, 40) < 2) rows << y;
            return rows;
        };
        const QList<int> rightBreaks = breaks(right.left(), right), leftBreaks = breaks(left.right() + 1, left);
        QVERIFY2(rightBreaks.isEmpty(),
                 qPrintable(QStringLiteral("the right panel's border is broken on %1 rows from %2")
                                .arg(rightBreaks.size())
                                .arg(rightBreaks.value(0))));
        QVERIFY2(leftBreaks.isEmpty(), qPrintable(QStringLiteral("the left panel's border is broken on %1 rows from %2")
                                                      .arg(leftBreaks.size())
                                                      .arg(leftBreaks.value(0))));
        // The signal arcs stand clear of the right panel, beside its upper part: their accent ink
        // lies left of the border, with room between.
        const QColor accent = QColor::fromRgba(0xFF4BAEDC);
        QVERIFY(testbed::pixelsNear(image, QRect(right.left() - 40, right.top(), 40, 150), accent, 60) > 20);
        QCOMPARE(testbed::pixelsNear(image, QRect(right.left() - 6, right.top(), 5, 150), accent, 60), 0);
    }

    // Counters without a value show a dash, not the unit alone.
    void emptyCountersShowADash() {
        Rig r(EmnifyInfo{});
        for (const char* name :
             {"simDataReceived", "simDataSent", "simDataTotal", "simSmsReceived", "simSmsSent", "simSmsTotal"})
            QCOMPARE(r.text(name), QStringLiteral("-"));
    }

    void unknownStateSelectsNothing() {
        EmnifyInfo info = simData();
        info.status = QStringLiteral("suspended");
        Rig r(info);
        QCOMPARE(r.box("simStateField")->currentIndex(), -1);
    }

    // Picking a state sends it at once under the overlay; an accepted change stays, a refused
    // one is put back with the error toast.
    void stateChange_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << "ok" << true;
        QTest::newRow("Error body") << "error" << false;
        QTest::newRow("status 500") << "500" << false;
        QTest::newRow("no answer") << "silent" << false;
    }
    void stateChange() {
        QFETCH(QString, reply);
        QFETCH(bool, accepted);
        Rig r;
        auto* server = r.h.deviceServer();
        server->setRoute("PUT", QStringLiteral("/emnify/status"),
                         reply == "ok"      ? CannedReply::json("{}").after(100ms)
                         : reply == "error" ? CannedReply::errorBody().after(100ms)
                         : reply == "500"   ? CannedReply::json("{}", 500).after(100ms)
                                            : CannedReply::silent());

        r.pick("simStateField", 1);
        QCOMPARE(r.device->emnifyInfo->status, QStringLiteral("disabled"));  // stored at once
        QVERIFY(r.waitFlow());
        QVERIFY(!r.h.overlayShown());

        const auto sent = server->requestsTo(QStringLiteral("/emnify/status"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("iccid")), kSimId.left(19));
        QCOMPARE(sent.first().queryValue(QStringLiteral("status")), QStringLiteral("Disabled"));
        if (accepted) {
            QCOMPARE(r.device->emnifyInfo->status, QStringLiteral("disabled"));
            QCOMPARE(r.box("simStateField")->currentIndex(), 1);
            QTest::qWait(50);
            QCOMPARE(r.h.toastText(), QString());
        } else {
            QCOMPARE(r.device->emnifyInfo->status, QStringLiteral("Enabled"));
            QTRY_COMPARE(r.box("simStateField")->currentIndex(), 0);
            QTRY_COMPARE(r.h.toastText(), QStringLiteral("Error. Try again."));
        }
    }

    void reset_data() {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void reset() {
        QFETCH(bool, accepted);
        Rig r;
        auto* server = r.h.deviceServer();
        server->setRoute("PUT", QStringLiteral("/emnify/connectivity"),
                         (accepted ? CannedReply::json("{}") : CannedReply::errorBody()).after(100ms));
        QVERIFY(r.h.click(QStringLiteral("simResetButton")));
        QVERIFY(r.waitFlow());
        QVERIFY(!r.h.overlayShown());
        const auto sent = server->requestsTo(QStringLiteral("/emnify/connectivity"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("iccid")), kSimId.left(19));
        if (accepted) {
            QTest::qWait(50);
            QCOMPARE(r.h.toastText(), QString());
        } else {
            QTRY_COMPARE(r.h.toastText(), QStringLiteral("Error. Try again."));
        }
        QCOMPARE(r.device->emnifyInfo->status, QStringLiteral("Enabled"));
    }

    // A SIM call that fails by an error: logged, the overlay hidden, the generic error shown, and a
    // state change put back.
    void errorsInFlows() {
        Rig r(simData(), QStringLiteral("en"), true);
        r.pick("simStateField", 1);
        r.waitFlow();
        QVERIFY(!r.h.overlayShown());
        QCOMPARE(r.device->emnifyInfo->status, QStringLiteral("Enabled"));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("An error has occurred. Please try again."));
        QVERIFY(LogCapture::contains("[SIM CARD] state change ERROR: no network"));
        QVERIFY(r.h.click(QStringLiteral("simResetButton")));
        r.waitFlow();
        QVERIFY(!r.h.overlayShown());
        QVERIFY(LogCapture::contains("[SIM CARD] reset ERROR: no network"));
    }

    // The limits stay in the application: no request; picked 20 SMS still shows after the tab is
    // left and opened again.
    void limitsKeptInApplication() {
        Rig r;
        r.pick("smsLimitField", 1);
        r.pick("trafficLimitField", 2);
        QCOMPARE(r.device->emnifyInfo->smsLimit, QStringLiteral("20"));
        QCOMPARE(r.device->emnifyInfo->trafficLimit, QStringLiteral("50"));
        QTest::qWait(50);
        QCOMPARE(r.h.deviceServer()->requests().size(), 0);
        QVERIFY(r.h.navigator().pop());
        QTRY_VERIFY(!r.screen);
        r.open();
        QCOMPARE(r.box("smsLimitField")->currentText(), QStringLiteral("20 SMS"));
        QCOMPARE(r.box("trafficLimitField")->currentText(), QStringLiteral("50 Mb"));
    }
};

QTEST_MAIN(TestSimCard)
#include "tst_simcard.moc"
