// The shared buttons and the action card: actions called on click and never when disabled, the
// round button's default colour, labels shown as given, and the card's active state under
// hovering and pressing.

#include "ui/kit/AppTheme.h"
#include "ui/kit/Buttons.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace morvel;

namespace {

// Sends the enter event straight to the widget and synchronously, at local point (5, 5) with its
// window and screen positions mapped from it, so the card's hover state changes before the next
// check without a real pointer moving.
void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(w, &e);
}

// A bare Leave event, also sent synchronously; it serves both as the "h-" step and to clear any
// hover the window picked up on opening.
void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// Sums the red, green and blue differences and ignores alpha; for example, 0xFF4BAEDC against
// 0xFF4CAEDA gives 1 + 0 + 2 = 3, which rowsWith still counts as the same colour.
int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The number of rows of an image that hold a pixel of the colour.
int rowsWith(const QImage& image, QRgb colour) {
    // Each row counts at most once because the break leaves the inner loop at the first matching
    // pixel, so the result is the number of rows the colour reaches, not its pixel count; an empty
    // image gives 0.
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (distance(image.pixel(x, y), colour) <= 3) {
                ++rows;
                break;
            }
    return rows;
}

}  // namespace

// Each slot builds its own widgets, on the stack or in a unique_ptr, so no row carries state into
// the next; only the theme applied in initTestCase is shared.
class TestButtons : public QObject {
    Q_OBJECT
private slots:
    // Applied once before every test, so the scheme, focus ring and palette colours that the
    // checks read are the ones the widgets draw with.
    void initTestCase() { AppTheme::current().apply(*qApp); }

    void actionCalledOnlyWhenEnabled_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("calls");
        // Every kind gets an enabled row that expects one call and a disabled row that expects
        // none; the kind strings must match the branches below, where any string other than the
        // first three builds a card.
        for (const char* kind : {"icon", "start", "simple", "card"}) {
            QTest::addRow("%s enabled", kind) << QString::fromLatin1(kind) << true << 1;
            QTest::addRow("%s disabled", kind) << QString::fromLatin1(kind) << false << 0;
        }
    }
    void actionCalledOnlyWhenEnabled() {
        QFETCH(QString, kind);
        QFETCH(bool, enabled);
        QFETCH(int, calls);
        int count = 0;
        // The widget is declared after count, so it is destroyed first and cannot call the action
        // after count is gone.
        const Action action = [&count] { ++count; };
        std::unique_ptr<QWidget> w;
        if (kind == u"icon")
            w = std::make_unique<IconButtonBackground>(35, Icon::close, action);
        else if (kind == u"start")
            w = std::make_unique<StartButton>(QStringLiteral("Log in"), action);
        else if (kind == u"simple")
            w = std::make_unique<SimpleButton>(QStringLiteral("Register"), action);
        else
            w = std::make_unique<ActionCard>(Icon::search, QStringLiteral("Scan"), action);
        // The width becomes exactly 300 and the height is the hint's, clamped to 10..200; for
        // example, a 180 x 64 hint gives 300 x 64. The next line then gives every kind except the
        // card its plain size hint back.
        w->resize(w->sizeHint().expandedTo(QSize(300, 10)).boundedTo(QSize(300, 200)));
        if (kind != u"card") w->resize(w->sizeHint());
        w->setEnabled(enabled);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A disabled row must get no call from this click, which is what its expected count of 0
        // checks.
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, w->rect().center());
        QCOMPARE(count, calls);
        // A button without an action does nothing and does not fail.
        if (auto* b = qobject_cast<StartButton*>(w.get())) {
            b->setOnPressed({});
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(count, calls);
        }
    }

    void sizes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        // 35 + 25 + 25 = 85, and since the minimum equals the maximum, the size must be exactly 85
        // x 85.
        QTest::newRow("icon: 35 plus 25 each side") << QStringLiteral("icon") << QSize(85, 85) << QSize(85, 85);
        QTest::newRow("start: 250 x 50") << QStringLiteral("start") << QSize(250, 50) << QSize(250, 50);
        // Only a lower bound: with QWIDGETSIZE_MAX as the maximum, the upper check below cannot
        // fail for this row.
        QTest::newRow("simple: at least 120 x 48")
            << QStringLiteral("simple") << QSize(120, 48) << QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    void sizes() {
        QFETCH(QString, kind);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        std::unique_ptr<QWidget> w;
        if (kind == u"icon")
            w = std::make_unique<IconButtonBackground>(35, Icon::close, Action{});
        else if (kind == u"start")
            w = std::make_unique<StartButton>(QStringLiteral("x"), Action{});
        else
            w = std::make_unique<SimpleButton>(QStringLiteral("x"), Action{});
        // Sizes the widget from its hint; the failure message prints the width, the dimension most
        // likely to differ.
        w->adjustSize();
        QVERIFY2(w->width() >= minimum.width() && w->height() >= minimum.height(),
                 qPrintable(QString::number(w->width())));
        QVERIFY(w->width() <= maximum.width() && w->height() <= maximum.height());
    }

    void iconButtonColour_data() {
        QTest::addColumn<std::optional<QColor>>("given");
        QTest::addColumn<QRgb>("drawn");
        // With no colour given, the button must draw the exact opaque value listed here; a given
        // colour must come out unchanged with alpha FF.
        QTest::newRow("none: the seed colour") << std::optional<QColor>() << QRgb(0xFF4BAEDC);
        QTest::newRow("given") << std::optional<QColor>(QColor(0xDA, 0x1D, 0x3D)) << QRgb(0xFFDA1D3D);
    }
    void iconButtonColour() {
        QFETCH(std::optional<QColor>, given);
        QFETCH(QRgb, drawn);
        IconButtonBackground button(35, Icon::close, Action{}, given);
        button.resize(button.sizeHint());
        const QImage image = button.grab().toImage();
        // Inside the circle, clear of the white icon in the middle.
        QCOMPARE(image.pixel(image.width() / 2, 10), drawn);
        int white = 0;  // the icon, white, in the middle
        // Scans the 35 x 35 square from 25 to 59. Only exactly white pixels count, so blended icon
        // edges do not, and more than 20 are required.
        for (int y = 25; y < 60; ++y)
            for (int x = 25; x < 60; ++x) white += image.pixel(x, y) == 0xFFFFFFFF;
        QVERIFY(white > 20);
        // The corner must not take the fill colour, showing that the fill is round rather than
        // square.
        QVERIFY(image.pixel(1, 1) != drawn);  // round: the corners stay clear
    }

    // "&" is shown as it is, never as a keyboard mnemonic.
    void labelsShownAsGiven() {
        StartButton start(QStringLiteral("Save & go"), Action{});
        SimpleButton simple(QStringLiteral("A&B"), Action{});
        // label() keeps the text as given, while text() doubles each "&", which a Qt button shows
        // as a literal ampersand instead of underlining a mnemonic.
        QCOMPARE(start.label(), QStringLiteral("Save & go"));
        QCOMPARE(start.text(), QStringLiteral("Save && go"));
        QCOMPARE(simple.text(), QStringLiteral("A&&B"));
        ActionCard card(Icon::search, QStringLiteral("<b>raw</b>"), Action{});
        auto* label = card.findChild<QLabel*>(QStringLiteral("actionCardLabel"));
        QVERIFY(label);
        // Plain text, so the "<b>" tags appear as written instead of being rendered.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // Each step: h+ enter, h- leave, p+ press, p- release inside, o- release outside.
    void actionCardActiveState_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("active");  // after each step: 1 active, 0 not
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("taps");
        QTest::newRow("hover on and off") << QStringList{"h+", "h-"} << "10" << 2 << 0;
        QTest::newRow("repeated enter changes once") << QStringList{"h+", "h+", "h-", "h-"} << "1100" << 2 << 0;
        QTest::newRow("press while hovered, leave, release") << QStringList{"h+", "p+", "h-", "o-"} << "1110" << 4 << 0;
        QTest::newRow("press while hovered, release, leave") << QStringList{"h+", "p+", "p-", "h-"} << "1110" << 4 << 1;
        QTest::newRow("tap without hover") << QStringList{"p+", "p-"} << "10" << 2 << 1;
    }
    void actionCardActiveState() {
        QFETCH(QStringList, steps);
        QFETCH(QString, active);
        QFETCH(int, changes);
        QFETCH(int, taps);
        int tapped = 0;
        ActionCard card(Icon::search, QStringLiteral("Scan the bus"), [&tapped] { ++tapped; });
        card.resize(300, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        leave(&card);  // the window may open under the pointer
        // Counted from here, so changes from showing the window and the leave above are not
        // counted.
        const int before = card.stateChanges();
        QVERIFY(!card.isActive());
        for (int i = 0; i < steps.size(); ++i) {
            const QString& s = steps[i];
            if (s == u"h+")
                enter(&card);
            else if (s == u"h-")
                leave(&card);
            else if (s == u"p+")
                QTest::mousePress(&card, Qt::LeftButton, {}, card.rect().center());
            else if (s == u"p-")
                QTest::mouseRelease(&card, Qt::LeftButton, {}, card.rect().center());
            else
                QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(-20, -20));
            // active must be at least as long as steps, or this index runs past the string.
            QVERIFY2(card.isActive() == (active[i] == u'1'), qPrintable(QStringLiteral("step %1").arg(i)));
        }
        QCOMPARE(card.stateChanges() - before, changes);
        QCOMPARE(tapped, taps);
    }

    // The look moves to the active colours within the animation and back again.
    void actionCardLook() {
        ActionCard card(Icon::search, QStringLiteral("Scan"), Action{});
        card.resize(300, 64);
        const ColorScheme& s = AppTheme::current().scheme;
        // At level 0 the background is the scheme's surface colour and the border is primary at
        // alpha 20; at level 1 the border is primary at alpha 90.
        QCOMPARE(card.backgroundAt(0).rgba(), s.surface.rgba());
        QColor border = s.primary;
        border.setAlpha(20);
        QCOMPARE(card.borderAt(0).rgba(), border.rgba());
        border.setAlpha(90);
        QCOMPARE(card.borderAt(1).rgba(), border.rgba());
        const QColor active = card.backgroundAt(1);
        // The active background must be opaque and different from the surface colour, so the grab
        // below can compare it exactly.
        QVERIFY(active != s.surface && active.alpha() == 255);
        enter(&card);
        // Polls for up to 1000 ms, so the animation must reach 1.0 within that time.
        QTRY_COMPARE_WITH_TIMEOUT(card.activeLevel(), 1.0, 1000);
        const QImage image = card.grab().toImage();
        // A pixel three rows down, in the middle, must be exactly the level-1 background once the
        // animation is done.
        QCOMPARE(image.pixel(image.width() / 2, 3), active.rgba());
        leave(&card);
        QTRY_COMPARE_WITH_TIMEOUT(card.activeLevel(), 0.0, 1000);
    }

    // In a column of a screen the card is 64 high and its 44 high icon tile is drawn whole, also
    // when its label wraps.
    void actionCardHeightInLayout_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("width");
        QTest::newRow("one line") << "Scan the bus" << 300;
        QTest::newRow("wrapping label") << "Scan the CAN bus of the device for sensors" << 200;
    }
    void actionCardHeightInLayout() {
        QFETCH(QString, label);
        QFETCH(int, width);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));  // apart from the card's own colours
        page.setPalette(pal);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* card = new ActionCard(Icon::search, label, Action{});
        column->addWidget(card);
        column->addStretch();
        page.resize(width, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage image = page.grab().toImage();
        const ColorScheme& s = AppTheme::current().scheme;
        const QColor base = card->backgroundAt(0);
        // Blends top over under at 25/255 with truncation; for example, a top of 255 over 0 gives
        // 25, and 0 over 255 gives 230. The tile colour is primary blended this way over the
        // card's base.
        auto over = [&](int top, int under) { return (top * 25 + under * 230) / 255; };
        const QRgb tile = qRgb(over(s.primary.red(), base.red()), over(s.primary.green(), base.green()),
                               over(s.primary.blue(), base.blue()));
        // Searches only the leftmost 60 columns, so the label cannot match; exactly 44 rows means
        // the tile is neither clipped nor stretched.
        QCOMPARE(rowsWith(image.copy(0, 0, 60, 300), tile), 44);
        // The card's own fill, down the gap between the tile and the label: 64 less its border
        // and the round corners' edge.
        int fill = 0;
        // Column 62 runs down the gap between the tile and the label; at least 58 of the card's 64
        // rows there must show its base colour within 3.
        for (int y = 0; y < image.height(); ++y) fill += distance(image.pixel(62, y), base.rgb()) <= 3;
        QVERIFY2(fill >= 58, qPrintable(QString::number(fill)));
    }

    // The control that has the keyboard focus shows a ring in the theme's focus colour.
    void focusRing_data() {
        QTest::addColumn<QString>("kind");
        // With (0, 1), the point sampled is one pixel below the middle of the top edge.
        QTest::addColumn<QPoint>("at");  // a point of the ring, from the top middle
        QTest::newRow("icon button") << "icon" << QPoint(0, 1);
        QTest::newRow("start button") << "start" << QPoint(0, 1);
        QTest::newRow("simple button") << "simple" << QPoint(0, 1);
        QTest::newRow("action card") << "card" << QPoint(0, 1);
    }
    void focusRing() {
        QFETCH(QString, kind);
        QFETCH(QPoint, at);
        QWidget page;
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        // Gives the focus a widget to start from, so a Tab press moves it onto the widget under
        // test.
        auto* before = new QPushButton(QStringLiteral("before"));
        column->addWidget(before);
        QWidget* w;
        if (kind == u"icon")
            w = new IconButtonBackground(35, Icon::close, Action{});
        else if (kind == u"start")
            w = new StartButton(QStringLiteral("Log in"), Action{});
        else if (kind == u"simple")
            w = new SimpleButton(QStringLiteral("Register"), Action{});
        else
            w = new ActionCard(Icon::search, QStringLiteral("Scan"), Action{});
        column->addWidget(w);
        page.show();
        // The window must be active, not just exposed, for keyboard focus and the Tab press to
        // work.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        const QRgb ring = AppTheme::current().focusRing.rgb();
        const QPoint point = QPoint(w->width() / 2, 0) + at;
        before->setFocus();
        // Without focus, the sampled pixel must be far (over 60) from the ring colour; after the
        // Tab it must be within 60.
        QVERIFY(distance(w->grab().toImage().pixel(point), ring) > 60);
        QTest::keyClick(before, Qt::Key_Tab);
        // Every kind must accept focus from Tab, or the ring check after it is meaningless.
        QCOMPARE(QApplication::focusWidget(), w);
        const QImage focused = w->grab().toImage();
        QVERIFY2(distance(focused.pixel(point), ring) < 60, qPrintable(QColor(focused.pixel(point)).name()));
    }

    // Assistive technology sees the card as a button named by its label, and can press it; the
    // icon button carries the name its caller gives.
    void accessibility() {
        int tapped = 0;
        ActionCard card(Icon::search, QStringLiteral("Scan the bus"), [&tapped] { ++tapped; });
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&card);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Scan the bus"));
        QAccessibleActionInterface* action = a->actionInterface();
        QVERIFY(action);
        QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(tapped, 1);
        // A disabled card must ignore the same accessible press, so the count stays at 1.
        card.setEnabled(false);
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(tapped, 1);
        IconButtonBackground button(35, Icon::close, Action{});
        button.setAccessibleName(QStringLiteral("Back"));
        QAccessibleInterface* b = QAccessible::queryAccessibleInterface(&button);
        QCOMPARE(b->role(), QAccessible::Button);
        QCOMPARE(b->text(QAccessible::Name), QStringLiteral("Back"));
    }

    void actionCardKeyboard() {
        int tapped = 0;
        ActionCard card(Icon::search, QStringLiteral("Scan"), [&tapped] { ++tapped; });
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Return and Space each tap once and the letter key does nothing, which gives the expected
        // 2; the keys are sent to the card directly.
        QTest::keyClick(&card, Qt::Key_Return);
        QTest::keyClick(&card, Qt::Key_Space);
        QTest::keyClick(&card, Qt::Key_A);
        QCOMPARE(tapped, 2);
    }
};

QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
