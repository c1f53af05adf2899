// The layout check that every gallery picture passes: on small windows built for it, it names a
// cut text (wrapped or on one line, a button's label), overlapping siblings, a widget outside its
// parent, a text too faint for its background and a control without a name for screen readers,
// and it lets pass what is drawn so on purpose: a
// text elided with its whole text in the tooltip, what lies under a modal cover, a scroll area's
// content, and the product's fixed colours.

#include "LayoutCheck.h"
#include "Pixels.h"
#include "ui/kit/AppTheme.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using morvel::testbed::contrastRatio;
using morvel::testbed::layoutProblems;

namespace {

// Word-wrapped, it needs several lines in a 120 px wide box, so a short height cuts it and a tall
// one holds it whole.
const QString kLong = QStringLiteral("A sentence long enough to need several lines in a narrow box");

// Builds one labelled child for a row: the parent owns the label, so it goes with the window. The
// object name starts each problem message, and the geometry is fixed by hand because no layout is
// set. The label is returned so a row can turn on word wrap or add a tooltip.
QLabel* label(QWidget* parent, const QString& text, const QRect& geometry, const QString& name,
              const QString& style = QStringLiteral("color: #202020;")) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(style);
    l->setGeometry(geometry);
    return l;
}

}  // namespace

// One slot pins contrastRatio to known numbers. The data-driven pair builds one small window per
// row and compares what layoutProblems reports with the row's expectation.
class TestLayoutCheck : public QObject {
    Q_OBJECT

private slots:
    // Ratios are scaled by 10 and rounded so they compare as integers: black on white is 21:1,
    // giving 210, and a colour on itself is 1:1, giving 10.
    void contrastOfKnownPairs() {
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 10), 210);
        QCOMPARE(qRound(contrastRatio(Qt::white, Qt::white) * 10), 10);
        // The grey of 4.5:1 on white.
        QVERIFY(contrastRatio(QColor(0x767676), Qt::white) >= 4.5);
        // Next to 0x767676, one step lighter falls below 4.5. This pins the ratio's precision
        // right at the threshold.
        QVERIFY(contrastRatio(QColor(0x777777), Qt::white) < 4.5);
    }

    // Each row gives a builder that adds children to the 300x200 white window, and one expected
    // part of a message. An empty expectation means no problem at all.
    void findsWhatIsBroken_data() {
        QTest::addColumn<std::function<void(QWidget*)>>("build");
        QTest::addColumn<QString>("expected");  // a part of the one problem found; empty: none

        // The expected message quotes the object name and the text's first 40 characters, then the
        // reason.
        QTest::newRow("wrapped text cut") << std::function<void(QWidget*)>([](QWidget* w) {
            label(w, kLong, QRect(10, 10, 120, 20), QStringLiteral("wrapped"))->setWordWrap(true);
        }) << QStringLiteral("wrapped \"A sentence long enough to need several l\": wrapped text needs");
        // The same label with 180 px of height holds all its lines, so nothing is reported.
        QTest::newRow("wrapped text whole") << std::function<void(QWidget*)>([](QWidget* w) {
            label(w, kLong, QRect(10, 10, 120, 180), QStringLiteral("wrapped"))->setWordWrap(true);
        }) << QString();
        // Without word wrap the sentence stays on one line, far wider than 120 px.
        QTest::newRow("one line cut") << std::function<void(QWidget*)>([](QWidget* w) {
            label(w, kLong, QRect(10, 10, 120, 24), QStringLiteral("line"));
        }) << QStringLiteral("line \"A sentence long enough to need several l\": text needs");
        // At 6 px even a short text cannot show one line. Only the "px of height" part is matched,
        // so the exact counts are not pinned.
        QTest::newRow("one line too low") << std::function<void(QWidget*)>([](QWidget* w) {
            label(w, QStringLiteral("Short"), QRect(10, 10, 120, 6), QStringLiteral("line"));
        }) << QStringLiteral("px of height");
        // The label shows a shortened text ending in an ellipsis and carries the whole sentence as
        // its tooltip, which lets the elision pass.
        QTest::newRow("elided with its text in the tooltip") << std::function<void(QWidget*)>([](QWidget* w) {
            QLabel* l = label(w, QStringLiteral("A sentence long…"), QRect(10, 10, 60, 24), QStringLiteral("line"));
            l->setToolTip(kLong);
        }) << QString();
        QTest::newRow("button label cut") << std::function<void(QWidget*)>([](QWidget* w) {
            auto* b = new QPushButton(QStringLiteral("Download everything now"), w);
            b->setObjectName(QStringLiteral("go"));
            b->setGeometry(10, 10, 60, 40);
        }) << QStringLiteral("go \"Download everything now\": button text needs");
        // The combo box shows its only item, which does not fit in 70 px.
        QTest::newRow("drop-down entry cut") << std::function<void(QWidget*)>([](QWidget* w) {
            auto* combo = new QComboBox(w);
            combo->setObjectName(QStringLiteral("units"));
            combo->addItem(QStringLiteral("Kilometres per hour"));
            combo->setGeometry(10, 10, 70, 30);
        }) << QStringLiteral("units \"Kilometres per hour\": shown entry needs");
        // An object name is not an accessible name, so the field is reported. The message has no
        // quoted text because the field has none.
        QTest::newRow("a field without a name") << std::function<void(QWidget*)>([](QWidget* w) {
            auto* field = new QLineEdit(w);
            field->setObjectName(QStringLiteral("imei"));
            field->setGeometry(10, 10, 200, 30);
        }) << QStringLiteral("imei: a control without an accessible name");
        // Only the accessible name is set, and that alone satisfies the check.
        QTest::newRow("a named field") << std::function<void(QWidget*)>([](QWidget* w) {
            auto* field = new QLineEdit(w);
            field->setAccessibleName(QStringLiteral("IMEI"));
            field->setGeometry(10, 10, 200, 30);
        }) << QString();
        // "one" spans x 10–90 and y 10–34, while "two" spans x 60–140 and y 20–44. Their shared
        // part is x 60–90 and y 20–34, which gives the 30x14 in the message.
        QTest::newRow("siblings overlap") << std::function<void(QWidget*)>([](QWidget* w) {
            label(w, QStringLiteral("One"), QRect(10, 10, 80, 24), QStringLiteral("one"));
            label(w, QStringLiteral("Two"), QRect(60, 20, 80, 24), QStringLiteral("two"));
        }) << QStringLiteral("one \"One\" overlaps two \"Two\" by 30x14 px");
        // In box coordinates the label reaches x 140, past the box's 100 px width. The message
        // names the path parent/child and the child's rectangle in its parent.
        QTest::newRow("outside the parent") << std::function<void(QWidget*)>([](QWidget* w) {
            auto* box = new QWidget(w);
            box->setObjectName(QStringLiteral("box"));
            box->setGeometry(10, 10, 100, 50);
            label(box, QStringLiteral("Out"), QRect(60, 10, 80, 24), QStringLiteral("out"));
        }) << QStringLiteral("box/out \"Out\" stands outside its parent: 60,10 80x24 in 100x50");
        // The 600 px tall content lies mostly beyond the 100 px viewport, and the label sits at y
        // 500, yet scroll-area content must not count as outside. setWidget reparents the content
        // into the area.
        QTest::newRow("scroll area content is not outside") << std::function<void(QWidget*)>([](QWidget* w) {
            auto* area = new QScrollArea(w);
            area->setGeometry(10, 10, 200, 100);
            auto* content = new QWidget;
            content->setFixedSize(180, 600);
            label(content, QStringLiteral("Far down"), QRect(10, 500, 100, 24), QStringLiteral("far"));
            area->setWidget(content);
        }) << QString();
        QTest::newRow("faint text") << std::function<void(QWidget*)>([](QWidget* w) {
            label(w, QStringLiteral("Faint"), QRect(10, 10, 120, 30), QStringLiteral("faint"),
                  QStringLiteral("color: #c8c8c8; font-size: 16px;"));
        }) << QStringLiteral("faint \"Faint\": text contrast");
        // Per the row's name, text at 30 px is held only to the lower 3:1 threshold, so a mid grey
        // passes.
        QTest::newRow("large text reads at 3:1") << std::function<void(QWidget*)>([](QWidget* w) {
            label(w, QStringLiteral("Large"), QRect(10, 10, 200, 50), QStringLiteral("large"),
                  QStringLiteral("color: #8a8a8a; font-size: 30px;"));
        }) << QString();
        // The colour comes from the current theme's primary, so this row expects no problem
        // whatever that colour is.
        QTest::newRow("the brand blue stays") << std::function<void(QWidget*)>([](QWidget* w) {
            label(w, QStringLiteral("Link"), QRect(10, 10, 120, 30), QStringLiteral("link"),
                  QStringLiteral("color: %1; font-size: 16px;").arg(morvel::AppTheme::current().scheme.primary.name()));
        }) << QString();
        // The label matches the "faint text" row. The cover, added after it, is the later sibling
        // and lies over the whole window. WA_StyledBackground makes a plain QWidget paint its
        // style-sheet background.
        QTest::newRow("faint text under a modal cover") << std::function<void(QWidget*)>([](QWidget* w) {
            label(w, QStringLiteral("Faint"), QRect(10, 10, 120, 30), QStringLiteral("faint"),
                  QStringLiteral("color: #c8c8c8; font-size: 16px;"));
            auto* cover = new QWidget(w);
            cover->setGeometry(w->rect());
            cover->setStyleSheet(QStringLiteral("background: rgba(0,0,0,150);"));
            cover->setAttribute(Qt::WA_StyledBackground);
        }) << QString();
    }

    // Each row is built before show, and the check runs only after the window is exposed, once
    // styles and sizes are applied. An empty expectation demands no problems and prints any that
    // are found; otherwise exactly one problem must contain the expected part.
    void findsWhatIsBroken() {
        QFETCH(std::function<void(QWidget*)>, build);
        QFETCH(QString, expected);
        QWidget window;
        // A rule with no selector also reaches every child, so the labels draw on white unless
        // their own style sets a background.
        window.setStyleSheet(QStringLiteral("background: white;"));
        window.resize(300, 200);
        build(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList problems = layoutProblems(window);
        if (expected.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        } else {
            // Exactly one problem: in the overlap row, for instance, neither label may also be
            // reported as cut.
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems.first().contains(expected), qPrintable(problems.first()));
        }
    }
};

QTEST_MAIN(TestLayoutCheck)
#include "tst_layoutcheck.moc"
