// The dialog kit: results of each kind, dismissal, the input field's filter, validator and Enter,
// and a dialog whose screen goes away.

#include "kit/AppTheme.h"
#include "kit/Dialogs.h"
#include "kit/LayerHost.h"
#include "kit/LoadingScreen.h"
#include "kit/LocaleSource.h"
#include "kit/RootView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace morvel;

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

template <typename T>
struct Outcome {
    bool done = false;
    T value{};
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

QCoro::Task<> collectVoid(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> out) {
    co_await std::move(task);
    out->done = true;
    out->value = true;
}

struct Window {
    SimpleLocaleSource locale{QStringLiteral("en")};
    RootView root{locale, QStringLiteral("t")};
    QWidget* page = new QWidget;

    Window() {
        root.layers()->insert(page, Layer::screens);
        root.resize(800, 600);
        root.show();
    }

    QWidget* barrier() const { return root.findChild<QWidget*>(QStringLiteral("appDialogBarrier")); }
    template <typename W = QPushButton>
    W* inDialog(const char* name) const {
        QWidget* b = barrier();
        return b ? b->findChild<W*>(QLatin1String(name)) : nullptr;
    }
    void clickBarrier() const { QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(3, 3)); }
};

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::current().apply(*qApp); }
    void cleanup() { LoadingScreen::shared().hide(); }

    void warningResults_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("cancel") << "cancel" << std::optional<bool>(false);
        QTest::newRow("confirm") << "confirm" << std::optional<bool>(true);
        QTest::newRow("barrier") << "barrier" << std::optional<bool>();
        QTest::newRow("escape") << "escape" << std::optional<bool>();
    }
    void warningResults() {
        QFETCH(QString, how);
        QFETCH(std::optional<bool>, expected);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        auto out = std::make_shared<Outcome<std::optional<bool>>>();
        collect(AppDialogs::warning(w.page, "Cancel", "Delete", "Delete 3 sensors?", "Warning"), out);
        QVERIFY(w.barrier());
        QCOMPARE(AppDialogs::openCount(w.page), 1);
        QCOMPARE(w.inDialog<QLabel>("appDialogTitle")->text(), QStringLiteral("Warning"));
        if (how == "cancel")
            QTest::mouseClick(w.inDialog("appDialogFirstButton"), Qt::LeftButton);
        else if (how == "confirm")
            QTest::mouseClick(w.inDialog("appDialogSecondButton"), Qt::LeftButton);
        else if (how == "barrier")
            w.clickBarrier();
        else
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.barrier(), Qt::Key_Escape);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, expected);
        QCOMPARE(AppDialogs::openCount(w.page), 0);
        QTRY_VERIFY(!w.barrier());
    }

    // A click on the card itself closes nothing; error and info complete by button and by barrier.
    void errorAndInfoComplete_data() {
        QTest::addColumn<bool>("isError");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("error button") << true << true;
        QTest::newRow("error barrier") << true << false;
        QTest::newRow("info button") << false << true;
        QTest::newRow("info barrier") << false << false;
    }
    void errorAndInfoComplete() {
        QFETCH(bool, isError);
        QFETCH(bool, byButton);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        auto out = std::make_shared<Outcome<bool>>();
        collectVoid(isError ? AppDialogs::error(w.page, "Wrong IMEI", "Error")
                            : AppDialogs::info(w.page, "Mail sent", "Great", "Done"),
                    out);
        QPushButton* button = w.inDialog("appDialogPrimaryButton");
        QVERIFY(button);
        QCOMPARE(button->text(), isError ? QStringLiteral("OK") : QStringLiteral("Great"));
        QTest::mouseClick(w.inDialog<QWidget>("appDialogTitle"), Qt::LeftButton);
        QTest::qWait(20);
        QVERIFY(!out->done);
        if (byButton)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            w.clickBarrier();
        QTRY_VERIFY(out->done);
        QCOMPARE(AppDialogs::openCount(w.page), 0);
    }

    void inputResults_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("trimmed by button") << "  abc  "
                                           << "confirm" << true << std::optional<QString>("abc");
        QTest::newRow("enter confirms") << "code1"
                                        << "enter" << true << std::optional<QString>("code1");
        QTest::newRow("cancel") << "abc"
                                << "cancel" << true << std::optional<QString>();
        QTest::newRow("barrier") << "abc"
                                 << "barrier" << true << std::optional<QString>();
        QTest::newRow("barrier not dismissible, then enter")
            << "x"
            << "barrier-then-enter" << false << std::optional<QString>("x");
    }
    void inputResults() {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(bool, dismissible);
        QFETCH(std::optional<QString>, expected);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        auto out = std::make_shared<Outcome<std::optional<QString>>>();
        InputDialogOptions options;
        options.barrierDismissible = dismissible;
        collect(AppDialogs::input(w.page, "Cancel", "Ok", "Code", dialogIcon::lock, {}, 0, "PRO", options), out);
        auto* field = w.inDialog<QLineEdit>("appDialogInput");
        QVERIFY(field);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, typed);
        if (how == "confirm")
            QTest::mouseClick(w.inDialog("appDialogSecondButton"), Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(field, Qt::Key_Return);
        else if (how == "cancel")
            QTest::mouseClick(w.inDialog("appDialogFirstButton"), Qt::LeftButton);
        else if (how == "barrier")
            w.clickBarrier();
        else {
            w.clickBarrier();
            QTest::keyClick(field, Qt::Key_Escape);
            QTest::qWait(20);
            QVERIFY(!out->done);
            QCOMPARE(AppDialogs::openCount(w.page), 1);
            QTest::keyClick(field, Qt::Key_Return);
        }
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, expected);
    }

    // A validator's message keeps the dialog open and shows under the field; the next keystroke
    // removes it.
    void inputValidatorMessage() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        auto out = std::make_shared<Outcome<std::optional<QString>>>();
        InputDialogOptions options;
        options.validator = [](const QString& t) -> std::optional<QString> {
            if (t != "42") return QStringLiteral("Wrong code");
            return std::nullopt;
        };
        collect(AppDialogs::input(w.page, "Cancel", "Ok", "Code", dialogIcon::lock, {}, 0, "PRO", options), out);
        auto* field = w.inDialog<QLineEdit>("appDialogInput");
        auto* error = w.inDialog<QLabel>("appDialogInputError");
        QTest::keyClicks(field, "4");
        QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(20);
        QVERIFY(!out->done);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Wrong code"));
        QTest::keyClicks(field, "2");
        QVERIFY(!error->isVisible());
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<QString>("42"));
    }

    // A dialog whose screen is deleted closes with no result.
    void screenGoneClosesDialog() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        auto out = std::make_shared<Outcome<std::optional<bool>>>();
        collect(AppDialogs::warning(w.page, "No", "Yes", "Sure?", "Warning"), out);
        QVERIFY(w.barrier());
        delete w.page;
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<bool>());
        QTRY_VERIFY(!w.barrier());
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
