// The dialog kit: results of each kind, dismissal, the input field's filter, validator and Enter,
// the keyboard in every dialog however it was opened (also after the desktop's own file dialog),
// and a dialog whose screen goes away.

#include "state/Data.h"
#include "FakeTracker.h"
#include "model/FilePathManager.h"
#include "LogCapture.h"
#include "TrackerPort.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/InputFields.h"
#include "ui/kit/LayerHost.h"
#include "ui/kit/LoadingScreen.h"
#include "ui/kit/LocaleSource.h"
#include "ui/kit/Navigator.h"
#include "ui/kit/RootView.h"
#include "ui/kit/Seams.h"
#include "RealFileDialog.h"
#include "ScreenHarness.h"
#include "ui/shell/PasswordDialog.h"
#include "ui/shell/ShellBridge.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace morvel;

// Registers both optional types with the meta-type system, so that QTest data columns (addColumn
// and QFETCH) can carry them in warningResults_data and inputResults_data.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The result of one awaited dialog. It is held through a shared_ptr by the coroutine and by the
// test, so a late completion still writes to live memory after the test has looked away.
template <typename T>
struct Outcome {
    // Stays false until the awaiting coroutine resumes after the dialog ends; tests poll it with
    // QTRY_VERIFY, because the result arrives through the event loop.
    bool done = false;
    // Value-initialised, so for the optional types it starts empty. Read it only after done is
    // true, or a dismissed dialog cannot be told from an unfinished one.
    T value{};
};

// Awaits a dialog's task and stores what it yields. Callers drop the returned task and see
// completion only through `out`.
template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    // The task is moved in, because awaiting consumes it.
    out->value = co_await std::move(task);
    out->done = true;
}

// For dialogs that yield nothing, such as error and info. Completion is recorded, and value is set
// to true only as a marker.
QCoro::Task<> collectVoid(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> out) {
    co_await std::move(task);
    out->done = true;
    out->value = true;
}

// A shown root view with one screen on its navigator: the smallest host the kit's dialogs open
// over.
struct Window {
    // Declared before root, because root takes it in its initializer; in the other order, root
    // would be built against a locale not yet constructed. The English texts compared below, such
    // as "OK" and "Can't be empty", come through this locale.
    SimpleLocaleSource locale{QStringLiteral("en")};
    // The second argument is passed through as given.
    RootView root{locale, QStringLiteral("t")};
    // A screen held by the window's navigator: dialogs of the state open only over such a screen.
    QWidget* page = new testbed::EmptyScreen;

    // Pushes the page before showing the window, so a dialog opened over w.page always has a
    // navigator screen under it.
    Window() {
        // page is held as a QWidget*, and the navigator takes a Screen*; the static_cast relies on
        // EmptyScreen being a Screen.
        root.navigator()->push(static_cast<Screen*>(page));
        // 800×600 is the room the dialog card is measured against; buttonsInsideCard's length
        // limit depends on it.
        root.resize(800, 600);
        root.show();
    }

    // The dialog layer, found by object name. It is nullptr when no dialog is open, which is how
    // the tests check that a dialog has been taken away.
    QWidget* barrier() const { return root.findChild<QWidget*>(QStringLiteral("appDialogBarrier")); }
    // Searches only under the barrier, so a page widget with the same name is never returned. W
    // defaults to QPushButton, and the result is nullptr when no dialog is open.
    template <typename W = QPushButton>
    W* inDialog(const char* name) const {
        QWidget* b = barrier();
        return b ? b->findChild<W*>(QLatin1String(name)) : nullptr;
    }
    // Clicks at (3,3), a corner of the barrier well away from the centred card, so the click lands
    // on the barrier itself rather than on the card.
    void clickBarrier() const { QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(3, 3)); }
};

// The port name handed to showAlertDialog for the "password" kind.
const QString kPortName = QStringLiteral("COM3");

// Each kind of dialog's result as a word: "done" (no value), "true", "false", "none" or the text.
QCoro::Task<> describe(QCoro::Task<> task, std::shared_ptr<Outcome<QString>> out) {
    // A Task<> carries no value, so completion alone is reported as "done".
    co_await std::move(task);
    out->value = QStringLiteral("done");
    out->done = true;
}
// Maps the three outcomes of a warning: Cancel gives "false", confirm gives "true", and a barrier
// dismissal, which yields an empty optional, gives "none".
QCoro::Task<> describe(QCoro::Task<std::optional<bool>> task, std::shared_ptr<Outcome<QString>> out) {
    const std::optional<bool> r = co_await std::move(task);
    out->value = r ? QString::fromLatin1(*r ? "true" : "false") : QStringLiteral("none");
    out->done = true;
}
// An empty DialogResult gives "none"; otherwise the text is "value:" followed by the held value's
// toString().
QCoro::Task<> describe(QCoro::Task<DialogResult> task, std::shared_ptr<Outcome<QString>> out) {
    const DialogResult r = co_await std::move(task);
    out->value = r ? QStringLiteral("value:") + r->toString() : QStringLiteral("none");
    out->done = true;
}
// For example, the input dialog confirmed after typing "abc" yields "text:abc", and a cancelled
// one yields "none".
QCoro::Task<> describe(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Outcome<QString>> out) {
    const std::optional<QString> r = co_await std::move(task);
    out->value = r ? QStringLiteral("text:") + *r : QStringLiteral("none");
    out->done = true;
}

// Manhattan distance over the red, green and blue channels, with alpha ignored, so it ranges from
// 0 to 765 (black against white). The tests read below 40 as "this colour" and above 60 as
// "clearly not".
int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The height of what is drawn on a button other than its fill, away from its edges.
int labelInkHeight(const QImage& image) {
    // Samples the fill 6 px in from the left edge at mid-height. This point is inside the border
    // and away from the centred label.
    const QRgb fill = image.pixel(6, image.height() / 2);
    // With no ink found, the sentinels give -1 - height + 1 = -height, a negative height that
    // fails any comparison with a real label.
    int top = image.height(), bottom = -1;
    // Skips a 4 px margin on every side, so the border and the focus ring do not count as ink.
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            if (distance(image.pixel(x, y), fill) > 150) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Inclusive height: ink found on rows 10 through 21 gives 12.
    return bottom - top + 1;
}

// The columns in which something other than a button's fill is drawn, away from its border.
std::pair<int, int> labelInkColumns(const QImage& image) {
    // The same fill sample as labelInkHeight, so both helpers agree on what counts as ink.
    const QRgb fill = image.pixel(6, image.height() / 2);
    // Sentinels: any ink column pulls left down from the width and right up from -1.
    int left = image.width(), right = -1;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            if (distance(image.pixel(x, y), fill) > 150) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // The first and last columns of ink, both inclusive.
    return {left, right};
}

// The relative luminance of the WCAG contrast formula: each sRGB channel is linearised, then the
// channels are weighted.
double luminance(QRgb c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        // Channels at or below 0.03928 are linear; above that, a 2.4 power curve applies. 0 maps
        // to 0 and 255 maps to 1.
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // White gives 1.0 and black gives 0.0. Green weighs most, blue least.
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// Contrast ratio, independent of argument order, from 1 (same colour) to 21. White on black gives
// (1 + 0.05) / (0 + 0.05) = 21.
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixel of the rectangle that differs most from `from`.
QRgb furthestFrom(const QImage& image, const QRect& r, QRgb from) {
    // Starts from `from` itself, whose contrast is 1. A uniform rectangle therefore returns
    // `from`, and a check for 4.5 fails.
    QRgb best = from;
    // Both bounds are inclusive, because QRect::bottom() and right() name the last row and column
    // inside.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (contrast(image.pixel(x, y), from) > contrast(best, from)) best = image.pixel(x, y);
    return best;
}

}  // namespace

// Opens a dialog of the kit by its kind over the page ("error", "info", "warning", "input",
// "input fixed", "content", "password"); its outcome goes to `out`.
void openKind(const QString& kind, Window& w, Data& data, std::shared_ptr<Outcome<QString>> out) {
    // Kinds are matched by string. Any kind not named in the earlier branches, "password"
    // included, reaches the last branch.
    if (kind == "error")
        describe(AppDialogs::error(w.page, "Wrong IMEI", "Error"), out);
    else if (kind == "info")
        describe(AppDialogs::info(w.page, "Mail sent", "Great", "Done"), out);
    else if (kind == "warning")
        describe(AppDialogs::warning(w.page, "Cancel", "Delete", "Delete 3 sensors?", "Warning"), out);
    else if (kind.startsWith("input")) {
        // "input fixed": not closed by a click outside it.
        InputDialogOptions options;
        // Only exactly "input" can be closed from the barrier; "input fixed" passes false.
        options.barrierDismissible = kind == "input";
        describe(AppDialogs::input(w.page, "Cancel", "Ok", "Code", dialogIcon::lock, {}, 7, "PRO", options), out);
    } else if (kind == "content") {
        // A field that takes digits only, up to 15 of them, as the content dialog of
        // enterInContentField uses.
        TextInputSettings::Options o;
        o.allowedPattern = QStringLiteral("\\d");
        o.maxLength = 15;
        auto* field = new TextInputSettings(o);
        // Cancel closes the dialog over w.page, and Add is given an empty action.
        auto* row = AppDialogs::actionRow("Cancel", "Add", AppDialogs::closeDialog(w.page), {});
        // Titled "IMEI" with no message; the field is shown as the dialog's own content.
        describe(AppDialogs::show(w.page, "IMEI", std::nullopt, dialogIcon::info, {row}, field), out);
    } else {
        // A static flag, so it outlives the case; keyboard() checks after the password kind that
        // closing the dialog has set it back to false.
        Data::showErrorDialog = true;
        // Returns a Task<>, so its outcome is described as "done".
        describe(showAlertDialog(data, w.page, kPortName, Command::INFO), out);
    }
}

// Puts one desktop save dialog through the seam and sets *done once it is answered; the chosen
// path is dropped. It is used to open a kit dialog right after a native one.
QCoro::Task<> chooseFile(QWidget* parent, std::shared_ptr<bool> done) {
    // A save request titled "Save", with no name or extensions.
    FileDialogRequest request{.kind = FileDialogRequest::Kind::save, .title = "Save"};
    (void)co_await Seams::fileDialogs().choose(parent, std::move(request));
    *done = true;
}

// Drives every dialog of the kit through real widgets, keys and clicks, and reads results, focus
// and pixels back from the window.
class TestDialogs : public QObject {
    Q_OBJECT
    // What the desktop's file dialog remembers goes to preferences of the test's own.
    QTemporaryDir prefs;

private slots:
    // Applies the theme to the whole application, so pixel checks can compare against
    // AppTheme::current(). It also points user-scope settings at a temporary folder.
    void initTestCase() {
        AppTheme::current().apply(*qApp);
        QVERIFY(prefs.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefs.path());
        // Makes file dialogs open in the temporary folder, where opensWithFocus writes keys.json.
        QSettings().setValue(QStringLiteral("fileDialogs/lastFolder"), prefs.path());
    }
    // LoadingScreen::shared() is one instance for all cases; hiding it after each case keeps one
    // case's loading screen from sitting over the next.
    void cleanup() { LoadingScreen::shared().hide(); }

    // Expected results per way of closing: Cancel and Escape give false, confirm gives true, and a
    // barrier click gives no value.
    void warningResults_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("cancel") << "cancel" << std::optional<bool>(false);
        QTest::newRow("confirm") << "confirm" << std::optional<bool>(true);
        QTest::newRow("barrier") << "barrier" << std::optional<bool>();
        QTest::newRow("escape: cancel") << "escape" << std::optional<bool>(false);
    }
    void warningResults() {
        QFETCH(QString, how);
        QFETCH(std::optional<bool>, expected);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        auto out = std::make_shared<Outcome<std::optional<bool>>>();
        // The barrier is checked right after this call, without waiting, so the dialog must
        // already be built when the call returns.
        collect(AppDialogs::warning(w.page, "Cancel", "Delete", "Delete 3 sensors?", "Warning"), out);
        QVERIFY(w.barrier());
        // Counts the dialogs open over this page; one warning gives 1.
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
        // Polled, because the result reaches the coroutine through the event loop.
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, expected);
        // The count is already 0 when the result is in, but the barrier is only polled for,
        // because it may leave later.
        QCOMPARE(AppDialogs::openCount(w.page), 0);
        QTRY_VERIFY(!w.barrier());
    }

    // A click on the card itself closes nothing; error and info complete by button and by barrier.
    void errorAndInfoComplete_data() {
        // Four rows: each of error and info, closed by its button or by the barrier.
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
        // Looked up once and clicked later, after the click on the title has been shown to close
        // nothing.
        QPushButton* button = w.inDialog("appDialogPrimaryButton");
        QVERIFY(button);
        // The error dialog takes its button label from the localisation ("OK"); info shows the
        // label it was given ("Great").
        QCOMPARE(button->text(), isError ? QStringLiteral("OK") : QStringLiteral("Great"));
        // A click inside the card, on the title, must not count as a click on the barrier.
        QTest::mouseClick(w.inDialog<QWidget>("appDialogTitle"), Qt::LeftButton);
        // Gives the event loop 20 ms to deliver a close, if one were coming, before asserting that
        // the dialog is still open.
        QTest::qWait(20);
        QVERIFY(!out->done);
        if (byButton)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            w.clickBarrier();
        QTRY_VERIFY(out->done);
        QCOMPARE(AppDialogs::openCount(w.page), 0);
    }

    // The typed text, the way of closing, whether the barrier may close the dialog, and the
    // expected text or none.
    void inputResults_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<std::optional<QString>>("expected");
        // "  abc  " confirmed by the button comes back as "abc", trimmed at both ends.
        QTest::newRow("trimmed by button") << "  abc  "
                                           << "confirm" << true << std::optional<QString>("abc");
        QTest::newRow("enter confirms") << "code1"
                                        << "enter" << true << std::optional<QString>("code1");
        QTest::newRow("cancel") << "abc"
                                << "cancel" << true << std::optional<QString>();
        QTest::newRow("barrier") << "abc"
                                 << "barrier" << true << std::optional<QString>();
        // A barrier click on a dialog that is not dismissible is ignored; Enter afterwards still
        // confirms "x".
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
        // The field has the focus as the dialog opens, so keyClicks reach it without a click
        // first.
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
            // The barrier-then-enter path: the click must leave the dialog open and its count at
            // 1; only then does Enter confirm.
            w.clickBarrier();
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
        // The validator rejects everything but "42". Typing "4" and pressing Enter shows "Wrong
        // code"; typing "2" makes "42", and Enter then accepts.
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
        // A message from the validator keeps the flow pending rather than ending it with no value.
        QVERIFY(!out->done);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Wrong code"));
        QTest::keyClicks(field, "2");
        // Checked without waiting, so the edit must hide the message at once.
        QVERIFY(!error->isVisible());
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<QString>("42"));
    }

    // Enter presses the filled button (or the focused one), Escape the Cancel where the dialog has
    // one; the first focus is on the text field, else on the filled button. keys: "enter",
    // "escape", "shift-tab enter" (to the first button, then Enter).
    void keyboard_data() {
        // The dialog kind, the keys pressed, the object name focused at open, and the expected
        // described result. "open" means the dialog must stay.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("firstFocus");
        QTest::addColumn<QString>("expected");
        // error and info have one button, so Enter and Escape both end them with "done".
        QTest::newRow("error, enter") << "error"
                                      << "enter"
                                      << "appDialogPrimaryButton"
                                      << "done";
        QTest::newRow("error, escape") << "error"
                                       << "escape"
                                       << "appDialogPrimaryButton"
                                       << "done";
        QTest::newRow("info, enter") << "info"
                                     << "enter"
                                     << "appDialogPrimaryButton"
                                     << "done";
        QTest::newRow("info, escape") << "info"
                                      << "escape"
                                      << "appDialogPrimaryButton"
                                      << "done";
        // A destructive action opens with Cancel focused: Enter pressed by habit cancels.
        QTest::newRow("warning, enter cancels") << "warning"
                                                << "enter"
                                                << "appDialogFirstButton"
                                                << "false";
        QTest::newRow("warning, escape cancels") << "warning"
                                                 << "escape"
                                                 << "appDialogFirstButton"
                                                 << "false";
        // Tab moves from Cancel to the confirm button, and Enter there confirms.
        QTest::newRow("warning, enter on the focused confirm") << "warning"
                                                               << "tab enter"
                                                               << "appDialogFirstButton"
                                                               << "true";
        // The test types "abc" into input fields before the key, so Enter yields "text:abc".
        QTest::newRow("input, enter") << "input"
                                      << "enter"
                                      << "appDialogInput"
                                      << "text:abc";
        QTest::newRow("input, escape") << "input"
                                       << "escape"
                                       << "appDialogInput"
                                       << "none";
        // A dialog that clicks outside cannot close is still cancelled by Escape.
        QTest::newRow("input not dismissible, escape cancels") << "input fixed"
                                                               << "escape"
                                                               << "appDialogInput"
                                                               << "none";
        QTest::newRow("password, escape cancels") << "password"
                                                  << "escape"
                                                  << "appDialogInput"
                                                  << "done";
        // The password field is left empty, so Enter meets the validator's "Can't be empty" and
        // the dialog stays open.
        QTest::newRow("password, enter on nothing stays") << "password"
                                                          << "enter"
                                                          << "appDialogInput"
                                                          << "open";
    }
    void keyboard() {
        QFETCH(QString, kind);
        QFETCH(QString, keys);
        QFETCH(QString, firstFocus);
        QFETCH(QString, expected);
        Window w;
        // Waits for activation rather than exposure, because focus is only given in the active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        // Only the password kind uses it, through showAlertDialog.
        Data data(DataEndpoints{{}, {}, testbed::nowhereAddress().toString()});
        auto out = std::make_shared<Outcome<QString>>();
        openKind(kind, w, data, out);
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), firstFocus);
        // The password field is left empty on purpose, for the "enter on nothing stays" row.
        if (firstFocus == "appDialogInput" && kind != "password") QTest::keyClicks(QApplication::focusWidget(), "abc");
        // Only "tab enter" starts with tab; the focus must then be on the second button.
        if (keys.startsWith("tab")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("appDialogSecondButton"));
        }
        // "enter" and "tab enter" end in Return; "escape" sends Escape.
        QTest::keyClick(QApplication::focusWidget(), keys.endsWith("enter") ? Qt::Key_Return : Qt::Key_Escape);
        // For "open", the dialog must still be up with the validator's message after 50 ms; Escape
        // then ends it, so no dialog is left for the next case.
        if (expected == "open") {
            QTest::qWait(50);
            QVERIFY(!out->done);
            QCOMPARE(AppDialogs::openCount(w.page), 1);
            QCOMPARE(w.inDialog<QLabel>("appDialogInputError")->text(), QStringLiteral("Can't be empty"));
            QTest::keyClick(w.inDialog<QLineEdit>("appDialogInput"), Qt::Key_Escape);
            QTRY_VERIFY(out->done);
        } else {
            QTRY_VERIFY(out->done);
            QCOMPARE(out->value, expected);
        }
        QCOMPARE(AppDialogs::openCount(w.page), 0);
        // Closing the password dialog clears the static flag that openKind set.
        if (kind == "password") QVERIFY(!Data::showErrorDialog);
    }

    // In a dialog of its own content, Enter in a field that acts on Enter itself does only that;
    // in any other field it presses the filled button. Both at once would add a device twice.
    void enterInContentField_data() {
        // Whether the field has its own Enter handler.
        QTest::addColumn<bool>("fieldSubmits");
        QTest::newRow("field acts on Enter") << true;
        QTest::newRow("plain field") << false;
    }
    void enterInContentField() {
        QFETCH(bool, fieldSubmits);
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        // Captured by reference; closeTop at the end closes the dialog while both counters are
        // still alive.
        int submitted = 0, pressed = 0;
        TextInputSettings::Options o;
        o.allowedPattern = QStringLiteral("\\d");
        o.maxLength = 15;
        // autofocus puts the focus into the field's line edit, where Return is sent.
        o.autofocus = true;
        if (fieldSubmits) o.onFieldSubmitted = [&submitted](const QString&) { ++submitted; };
        auto* field = new TextInputSettings(o);
        // Add's action counts presses, so a second handling of the same Enter would show up as 2
        // in total.
        auto* row = AppDialogs::actionRow("Cancel", "Add", AppDialogs::closeDialog(w.page), [&pressed] { ++pressed; });
        // The returned task is dropped; the case reads only the two counters.
        AppDialogs::show(w.page, "IMEI", std::nullopt, dialogIcon::info, {row}, field);
        QTRY_COMPARE(QApplication::focusWidget(), field->lineEdit());
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        // Exactly one of the two fires: the field's own handler when it has one, otherwise the
        // filled button.
        QCOMPARE(submitted, fieldSubmits ? 1 : 0);
        QCOMPARE(pressed, fieldSubmits ? 0 : 1);
        // Closes with no result, before the captured counters go out of scope.
        AppDialogs::closeTop(w.page, std::nullopt);
    }

    // Tab goes round the dialog's field and buttons; the screen under the dialog gets no focus.
    void tabStaysInDialog() {
        // A line edit on the screen under the dialog: a focus target that Tab must never reach.
        Window w;
        auto* under = new QLineEdit(w.page);
        under->show();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        // Opens with the focus on the field; four Tabs go to Cancel, Ok, the field, then Cancel
        // again, which shows the wrap.
        AppDialogs::input(w.page, "Cancel", "Ok", "Code", dialogIcon::lock, {}, 0, "PRO");
        QStringList order;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(order, (QStringList{"appDialogFirstButton", "appDialogSecondButton", "appDialogInput",
                                     "appDialogFirstButton"}));
        // Backtab from Cancel goes the other way round, back to the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("appDialogInput"));
        QVERIFY(!under->hasFocus());
        AppDialogs::closeTop(w.page, std::nullopt);
    }

    // The labels of dialog buttons are drawn at 16, whatever the application's button rule says.
    void buttonLabelsDrawnAt16_data() {
        // The dialog kind, the button's object name, and its label.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("label");
        QTest::newRow("error's OK") << "error"
                                    << "appDialogPrimaryButton"
                                    << "OK";
        QTest::newRow("warning's cancel") << "warning"
                                          << "appDialogFirstButton"
                                          << "Cancel";
        QTest::newRow("warning's confirm") << "warning"
                                           << "appDialogSecondButton"
                                           << "Delete";
    }
    // Measures the label's ink on a grab of the button and compares it with the tight height of
    // the same text at medium 16, allowing 2 px either way (an expected 12 passes for 10 through
    // 14).
    void buttonLabelsDrawnAt16() {
        QFETCH(QString, kind);
        QFETCH(QString, button);
        QFETCH(QString, label);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        if (kind == "error")
            AppDialogs::error(w.page, "Wrong IMEI", "Error");
        else
            AppDialogs::warning(w.page, "Cancel", "Delete", "Delete 3 sensors?", "Warning");
        // The temporary from qPrintable lives until the end of this full expression, which covers
        // the call.
        QPushButton* b = w.inDialog(qPrintable(button));
        QVERIFY(b);
        // A focus ring would count as ink and make the measured height wrong.
        b->clearFocus();  // no focus ring in the picture
        QFont f = AppTheme::face(FontFace::medium, 16);
        // tightBoundingRect gives the height of the label's glyphs themselves, not the line
        // height.
        const int expected = QFontMetrics(f).tightBoundingRect(label).height();
        const int drawn = labelInkHeight(b->grab().toImage());
        QVERIFY2(std::abs(drawn - expected) <= 2,
                 qPrintable(QStringLiteral("%1 drawn, %2 expected").arg(drawn).arg(expected)));
        AppDialogs::closeTop(w.page, std::nullopt);
    }

    // The dialog's buttons show the theme's focus ring while they have the focus.
    void buttonsShowFocusRing() {
        // Needs the active window, because the ring follows real keyboard focus.
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        AppDialogs::warning(w.page, "Cancel", "Delete", "Delete 3 sensors?", "Warning");
        QPushButton* cancel = w.inDialog("appDialogFirstButton");
        QPushButton* confirm = w.inDialog("appDialogSecondButton");
        // A warning opens with Cancel focused, so Cancel starts with the ring.
        QTRY_COMPARE(QApplication::focusWidget(), cancel);
        // The theme's ring colour; pixels are compared with it, not with a fixed colour.
        const QRgb ring = AppTheme::current().focusRing.rgb();
        // Drawn in the window, through the card's shadow.
        auto top = [&w](QPushButton* b) {
            // Reads the pixel 1 px below the button's top edge, mid-width, from a grab of the
            // whole window, so the card's shadow is part of the picture.
            return w.root.grab().toImage().pixel(b->mapTo(&w.root, QPoint(b->width() / 2, 1)));
        };
        // Within 40 of the ring colour counts as the ring; more than 60 away counts as none.
        QVERIFY2(distance(top(cancel), ring) < 40, qPrintable(QColor(top(cancel)).name()));
        QVERIFY(distance(top(confirm), ring) > 60);
        // Tab moves the focus to the confirm button, and the ring must move with it.
        QTest::keyClick(cancel, Qt::Key_Tab);
        QVERIFY(distance(top(confirm), ring) < 40);
        QVERIFY(distance(top(cancel), ring) > 60);
        AppDialogs::closeTop(w.page, std::nullopt);
    }

    // The input field's border takes the error colour while the validator's message is shown.
    // The field has the focus and its ring from the moment it opens, also right after another
    // dialog closed (the focus going back to the opener must not take it).
    void inputFieldBorderShowsError_data() {
        // Whether a warning has just been opened and closed, handing the focus back to the opener,
        // before the input dialog opens.
        QTest::addColumn<bool>("afterWarning");
        QTest::newRow("first dialog") << false;
        QTest::newRow("after a warning") << true;
    }
    void inputFieldBorderShowsError() {
        QFETCH(bool, afterWarning);
        Window w;
        // A focused button on the screen: the opener that gets the focus back when a dialog
        // closes.
        auto* opener = new QPushButton("Open", w.page);
        opener->show();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        opener->setFocus();
        if (afterWarning) {
            AppDialogs::warning(w.page, "Cancel", "Delete", "Delete 3 sensors?", "Warning");
            // A programmatic click on Cancel closes the warning.
            w.inDialog("appDialogFirstButton")->click();
            QTRY_COMPARE(QApplication::focusWidget(), opener);
            QTRY_VERIFY(!w.barrier());
        }
        InputDialogOptions options;
        options.validator = [](const QString& t) -> std::optional<QString> {
            // Only the empty text is refused, so Enter on the untouched field brings up the
            // message.
            if (t.isEmpty()) return QStringLiteral("Can't be empty");
            return std::nullopt;
        };
        AppDialogs::input(w.page, "Cancel", "Ok", "Code", dialogIcon::lock, {}, 0, "PRO", options);
        auto* field = w.inDialog<QLineEdit>("appDialogInput");
        QTRY_COMPARE(QApplication::focusWidget(), field);
        const ColorScheme& s = AppTheme::current().scheme;
        // Drawn in the window, through the card's shadow, from the moment the dialog opens.
        auto border = [&w, field] {
            // The field's left edge (x 0) at mid-height, read from the whole window.
            return w.root.grab().toImage().pixel(field->mapTo(&w.root, QPoint(0, field->height() / 2)));
        };
        // The focused field's border is in the primary colour from the moment it opens, even right
        // after the focus was handed back to the opener.
        QVERIFY(distance(border(), s.primary.rgb()) < 40);
        // Enter on the empty field fails the validator and shows the message.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(w.inDialog<QLabel>("appDialogInputError")->isVisible());
        QVERIFY2(distance(border(), s.error.rgb()) < 40, qPrintable(QColor(border()).name()));
        QTest::keyClick(field, Qt::Key_A);  // the edit clears the error and its colour
        // Checked at once, with no wait: the edit puts the border back to primary.
        QVERIFY(distance(border(), s.primary.rgb()) < 40);
        AppDialogs::closeTop(w.page, std::nullopt);
    }

    // Whatever the length of the title and message, the card is measured at the width its text
    // has: the buttons lie wholly inside the visible card, are drawn there, and a row's two
    // buttons are of one width side by side, their labels whole. Each row grows the message a word at a time, so that every
    // length at which a line wraps is met.
    void buttonsInsideCard_data() {
        // The kind, the title, the words the message grows from, and the Cancel and confirm
        // labels. Empty labels are passed through as given.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("confirm");
        const QString en = "Sensor data has not been scanned yet or is missing try starting again";
        const QString uk = QString::fromUtf8("Під час перезавантаження пристрій буде тимчасово недоступний "
                                             "Бажаєте продовжити налаштування сенсорів");
        QTest::newRow("en warning") << "warning"
                                    << "Restart the device?" << en << "Cancel"
                                    << "Delete";
        QTest::newRow("uk warning") << "warning" << QString::fromUtf8("Перезавантажити пристрій?") << uk
                                    << QString::fromUtf8("Відміна") << QString::fromUtf8("Видалити пристрій");
        QTest::newRow("uk warning, label longer than half")
            << "warning" << QString::fromUtf8("Відновити налаштування?") << uk << QString::fromUtf8("Скасувати")
            << QString::fromUtf8("Відновити налаштування");
        QTest::newRow("uk warning, longer confirm") << "warning" << QString::fromUtf8("Відновити налаштування?") << uk
                                                    << QString::fromUtf8("Ні") << QString::fromUtf8("Відновити");
        // error ignores both labels and shows its own single button.
        QTest::newRow("en error") << "error"
                                  << "Error" << en << ""
                                  << "";
        QTest::newRow("uk error") << "error" << QString::fromUtf8("Помилка") << uk << ""
                                  << "";
        // info takes its button label from the confirm column.
        QTest::newRow("uk info, long title") << "info" << QString::fromUtf8("Відновлення пароля облікового запису")
                                             << uk << "" << QString::fromUtf8("Чудово");
    }
    void buttonsInsideCard() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, words);
        QFETCH(QString, cancel);
        QFETCH(QString, confirm);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        // The message is rebuilt one word at a time from this list.
        const QStringList all = words.split(u' ');
        QString message;
        // Up to the length past which the card no longer fits the window and scrolls.
        for (int round = 0; round < 3 && message.size() < 240; ++round) {
            for (const QString& word : all) {
                // Checked before each word, so the message stops at the first word that reaches
                // 240 characters.
                if (message.size() >= 240) break;
                // A space goes only between words, never in front of the first.
                message += (message.isEmpty() ? QString() : QStringLiteral(" ")) + word;
                // A fresh dialog is opened, measured and closed for each length, so every point at
                // which a line wraps is tried.
                if (kind == "warning")
                    AppDialogs::warning(w.page, cancel, confirm, message, title);
                else if (kind == "info")
                    AppDialogs::info(w.page, message, confirm, title);
                else
                    AppDialogs::error(w.page, message, title);
                // The card is found under the barrier, so the check covers the open dialog only.
                auto* card = w.barrier()->findChild<QWidget*>(QStringLiteral("appDialogCard"));
                QVERIFY(card);
                QList<QPushButton*> buttons;
                // Collects every button on the card: one for error and info, two for warning.
                for (QPushButton* b : card->findChildren<QPushButton*>()) buttons.append(b);
                QVERIFY(!buttons.isEmpty());
                // One grab per length, used for the bottom-line pixel of each button.
                const QImage shot = w.root.grab().toImage();
                // The card's rectangle in window coordinates; a button must lie inside it
                // entirely.
                const QRect visible(card->mapTo(&w.root, QPoint(0, 0)), card->size());
                for (QPushButton* b : buttons) {
                    const QRect drawn(b->mapTo(&w.root, QPoint(0, 0)), b->size());
                    QVERIFY2(visible.contains(drawn),
                             qPrintable(QStringLiteral("%1 cut at %2 words: %3 outside %4")
                                            .arg(b->objectName())
                                            .arg(message.count(u' ') + 1)
                                            .arg(QDebug::toString(drawn), QDebug::toString(visible))));
                    // Drawn there too: the lowest line of the button is its fill or border, not the card.
                    const QRgb bottom = shot.pixel(drawn.center().x(), drawn.bottom() - 1);
                    // More than 30 away from the card's surface colour means the button's own fill
                    // or border is painted on its last line but one.
                    QVERIFY2(distance(bottom, AppTheme::current().scheme.surface.rgb()) > 30,
                             qPrintable(b->objectName() + QStringLiteral(" not drawn at its bottom")));
                }
                // The static_cast relies on the widget named appDialogScroll being a
                // QAbstractScrollArea. A hidden scroll bar means the text fits without scrolling,
                // which is what the 240-character limit keeps.
                auto* scroll = card->findChild<QWidget*>(QStringLiteral("appDialogScroll"));
                QVERIFY(!static_cast<QAbstractScrollArea*>(scroll)->verticalScrollBar()->isVisible());
                // Only a warning has two buttons.
                if (buttons.size() == 2) {
                    // One row of two: side by side, 12 apart, whatever the labels' length.
                    QCOMPARE(buttons[0]->width(), buttons[1]->width());
                    QCOMPARE(buttons[0]->mapTo(&w.root, QPoint()).y(), buttons[1]->mapTo(&w.root, QPoint()).y());
                    const int a = buttons[0]->mapTo(&w.root, QPoint()).x();
                    const int b = buttons[1]->mapTo(&w.root, QPoint()).x();
                    // The gap is the distance between the two left edges minus one width. For
                    // example, edges at 20 and 172 with width 140 give 152 - 140 = 12.
                    QCOMPARE(std::max(a, b) - std::min(a, b) - buttons[0]->width(), 12);
                }
                // Each label drawn whole: its ink ends short of the padding, where a cut one ends.
                for (QPushButton* b : buttons) {
                    // A focus ring would add ink at the edges and spoil the column check.
                    b->clearFocus();
                    const auto [left, right] = labelInkColumns(b->grab().toImage());
                    // Ink must start after column 14 and end before width - 15; a label cut at the
                    // button's edge would run into that padding.
                    QVERIFY2(left > 14 && right < b->width() - 15, qPrintable(QStringLiteral("%1: ink %2..%3 of %4")
                                                                                  .arg(b->text())
                                                                                  .arg(left)
                                                                                  .arg(right)
                                                                                  .arg(b->width())));
                }
                AppDialogs::closeTop(w.page, std::nullopt);
                // Waits for the barrier to go, so that the next length's dialog is the only one
                // found.
                QTRY_VERIFY(!w.barrier());
            }
        }
    }

    // Every dialog of the kit has the keyboard in an active window, on the control it opens with,
    // however the moment it opened came about: after the desktop's own file dialog answered by
    // keys, opened while another window had the activation, or with the screen under it taking
    // the focus by code while it is open.
    void opensWithFocus_data() {
        // The kind, the moment it opens in, and the object name that must hold the focus.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("focused");
        // Each kind paired with the control it opens focused on: a warning with Cancel, the input
        // kinds with the text field, and content with the settings field.
        const QList<std::pair<const char*, const char*>> kinds{
            {"error", "appDialogPrimaryButton"}, {"info", "appDialogPrimaryButton"},
            {"warning", "appDialogFirstButton"}, {"input", "appDialogInput"},
            {"password", "appDialogInput"},      {"content", "textInputSettingsField"}};
        // Three moments for each of six kinds, 18 rows named "kind, moment".
        for (const char* moment : {"after a file dialog", "window inactive", "focus taken under it"})
            for (const auto& [kind, focused] : kinds)
                QTest::addRow("%s, %s", kind, moment) << kind << moment << focused;
    }
    void opensWithFocus() {
        QFETCH(QString, kind);
        QFETCH(QString, moment);
        QFETCH(QString, focused);
        Window w;
        auto* under = new QLineEdit(w.page);
        // Named so that a wrong focus shows by name in a failed comparison.
        under->setObjectName("under");
        under->show();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        // The focus starts here, and it must come back here once the dialog has gone.
        under->setFocus();
        Data data(DataEndpoints{{}, {}, testbed::nowhereAddress().toString()});
        std::unique_ptr<QWidget> elsewhere;
        // A real desktop save dialog is opened and answered by keys; the kit dialog then opens
        // right after it closes.
        if (moment == "after a file dialog") {
            auto done = std::make_shared<bool>(false);
            chooseFile(w.page, done);
            QFileDialog* dialog = testbed::waitForFileDialog();
            QVERIFY(dialog);
            // The answer is a file in the temporary preferences folder, so the case writes nowhere
            // else.
            QVERIFY(testbed::answerFileDialogByKeys(dialog, QDir(prefs.path()).filePath("keys.json")));
            QTRY_VERIFY(*done);
        } else if (moment == "window inactive") {
            elsewhere = std::make_unique<QWidget>();
            elsewhere->resize(200, 100);
            elsewhere->show();
            QVERIFY(QTest::qWaitForWindowActive(elsewhere.get()));
        }
        auto out = std::make_shared<Outcome<QString>>();
        openKind(kind, w, data, out);
        QTRY_VERIFY(w.barrier());
        // The other window is destroyed and the root activated again; the dialog must take the
        // focus when the activation comes back.
        if (elsewhere) {
            elsewhere.reset();
            w.root.activateWindow();
        }
        // Waits until the dialog holds the focus, then moves it by code to the widget under the
        // dialog; the dialog must take it back.
        if (moment == "focus taken under it") {
            QTRY_VERIFY(w.barrier()->isAncestorOf(QApplication::focusWidget()));
            under->setFocus();
        }
        QTRY_COMPARE(QApplication::activeWindow(), &w.root);
        // Polled, because getting the focus back can take several events after activation.
        QTRY_VERIFY(QApplication::focusWidget() && w.barrier()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        // The keys reach it: Escape closes every one of them.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(out->done);
        QCOMPARE(AppDialogs::openCount(w.page), 0);
        // The focus goes back to the widget under the dialog, the one that had it before.
        QTRY_COMPARE(QApplication::focusWidget(), under);
    }

    // Screen readers meet the icon glyphs (the dialog's icon disc, the login field's prefix icon) as
    // pictures without a name, never as texts named by a private-use character; the dialog's other
    // texts and buttons keep their names.
    void glyphsHaveNoCharacterNames() {
        // Active, because accessible names are read from live widgets.
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        // A field with the search icon as its prefix glyph: the second glyph checked.
        auto* login = new StartInputText(nullptr, "Login", false, Icon::search, TextAction{}, TextValidator{}, w.page);
        login->show();
        AppDialogs::error(w.page, "Wrong IMEI", "Error");
        QTRY_VERIFY(w.inDialog<QLabel>("appDialogIconGlyph"));
        // True when any code point of the text lies in the Basic Multilingual Plane's private-use
        // area, U+E000 to U+F8FF. toUcs4 gives whole code points.
        const auto privateUse = [](const QString& text) {
            const QList<uint> chars = text.toUcs4();
            return std::any_of(chars.cbegin(), chars.cend(), [](uint c) { return c >= 0xE000 && c <= 0xF8FF; });
        };
        // Both glyph labels must be pictures with an empty name.
        for (QLabel* glyph : {w.inDialog<QLabel>("appDialogIconGlyph"), login->prefixIcon()}) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(glyph);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Graphic);
            QCOMPARE(a->text(QAccessible::Name), QString());
        }
        QStringList names;
        // Walks every widget in the window: no accessible name may contain a private-use
        // character, and the names that are not empty are collected.
        for (QWidget* widget : w.root.findChildren<QWidget*>()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
            if (!a) continue;
            const QString name = a->text(QAccessible::Name);
            QVERIFY2(!privateUse(name), qPrintable(widget->objectName()));
            if (!name.isEmpty()) names << name;
        }
        // The title and the localised OK button must still be named, so the check cannot pass
        // simply because names were stripped everywhere.
        QVERIFY(names.contains("Error"));
        QVERIFY(names.contains(AppLocalizations::current().dialogOkButton()));
        AppDialogs::closeTop(w.page, std::nullopt);
    }

    // The input dialog's parts never stand as windows of their own: with a counter, the main
    // window keeps its activation, and the field its focus ring and caret.
    void inputCounterStaysInTheDialog() {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        QList<QWidget*> shown;
        // Any part shown as a window of its own is seen as it shows.
        struct ShowSpy : QObject {
            QList<QWidget*>* seen;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Show)
                    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) seen->append(w);
                return false;
            }
        } spy;
        spy.seen = &shown;
        // Installed before the dialog is built and removed once its field is found, so only the
        // dialog's own parts are seen.
        qApp->installEventFilter(&spy);
        AppDialogs::input(w.page, "Cancel", "Ok", "Password verification", dialogIcon::lock, {}, 7, "Error");
        auto* field = w.inDialog<QLineEdit>("appDialogInput");
        QVERIFY(field);
        qApp->removeEventFilter(&spy);
        // No part of the dialog showed as a window of its own.
        QCOMPARE(shown, QList<QWidget*>{});
        // The counter label lives in the root window, not in a window of its own.
        QCOMPARE(w.inDialog<QLabel>("appDialogInputCounter")->window(), &w.root);
        QTRY_COMPARE(QApplication::activeWindow(), &w.root);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // The focused field's border is drawn in the primary colour, 2 wide.
        const QImage image = field->grab().toImage();
        const QColor primary = AppTheme::current().scheme.primary;
        // The field's top border, 1 px down at mid-width, is in the primary colour while the field
        // holds the focus.
        QVERIFY2(distance(image.pixel(field->width() / 2, 1), primary.rgb()) < 40,
                 qPrintable(QColor(image.pixel(field->width() / 2, 1)).name()));
        AppDialogs::closeTop(w.page, std::nullopt);
    }

    // When a dialog closes, the focus goes back to the widget that had it, however it was closed;
    // not to a widget that has been hidden meanwhile.
    void focusReturnsToOpener_data() {
        // The way of closing, and whether the opener is hidden while the dialog is open.
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("hideOpener");
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("enter") << "enter" << false;
        QTest::newRow("button click") << "click" << false;
        QTest::newRow("barrier click") << "barrier" << false;
        QTest::newRow("opener hidden meanwhile") << "escape" << true;
    }
    void focusReturnsToOpener() {
        QFETCH(QString, close);
        QFETCH(bool, hideOpener);
        Window w;
        // A second focusable widget, so the focus has somewhere wrong to go.
        auto* other = new QLineEdit(w.page);
        other->setObjectName("other");
        auto* opener = new QPushButton("Delete", w.page);
        opener->setObjectName("opener");
        // Moved down so it does not overlap the line edit at the origin.
        opener->move(0, 60);
        other->show();
        opener->show();
        QVERIFY(QTest::qWaitForWindowActive(&w.root));
        opener->setFocus();
        QCOMPARE(QApplication::focusWidget(), opener);
        auto out = std::make_shared<Outcome<QString>>();
        describe(AppDialogs::warning(w.page, "Cancel", "Delete", "Delete 3 sensors?", "Warning"), out);
        QTRY_VERIFY(w.barrier() && w.barrier()->isAncestorOf(QApplication::focusWidget()));
        // Hidden while the dialog is open, after the focus has moved into it.
        if (hideOpener) opener->hide();
        if (close == "escape" || close == "enter")
            QTest::keyClick(QApplication::focusWidget(), close == "enter" ? Qt::Key_Return : Qt::Key_Escape);
        else if (close == "click")
            QTest::mouseClick(w.inDialog("appDialogFirstButton"), Qt::LeftButton);
        else
            w.clickBarrier();
        QTRY_VERIFY(out->done);
        // A hidden opener must not get the focus back; the test only checks that it did not.
        if (hideOpener)
            QVERIFY(QApplication::focusWidget() != opener);
        else
            QTRY_COMPARE(QApplication::focusWidget(), opener);
    }

    // A table in the kit's look, as a dialog shows one: its header's text stands out from the
    // header (4.5:1), and a selected row can be told from the others.
    void tableHeaderAndSelectedRow() {
        // Forty rows in a table of fixed height 220, so the vertical scroll bar must appear.
        Window w;
        QStandardItemModel model(40, 2);
        model.setHorizontalHeaderLabels({"Name", "Value"});
        for (int r = 0; r < 40; ++r) {
            model.setItem(r, 0, new QStandardItem(QStringLiteral("Sensor %1").arg(r)));
            model.setItem(r, 1, new QStandardItem(QString::number(r * 7)));
        }
        auto* table = new QTableView;
        table->setModel(&model);
        table->setFixedHeight(220);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The table takes no focus, so the dialog's own button keeps it.
        table->setFocusPolicy(Qt::NoFocus);
        AppDialogs::show(w.page, "Sensors", std::nullopt, dialogIcon::info, {AppDialogs::primaryAction("OK", {})},
                         table);
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        // Row 2 is selected; rows 1 and 3, on either side, are the comparison.
        table->selectRow(2);
        QTRY_VERIFY(table->verticalScrollBar()->isVisible());
        const QImage shot = w.root.grab().toImage();
        // Maps a rectangle of a widget into window coordinates, so it can be read from the grab.
        auto inRoot = [&w](QWidget* widget, const QRect& r) {
            return QRect(widget->mapTo(&w.root, r.topLeft()), r.size());
        };

        QHeaderView* header = table->horizontalHeader();
        // The first header section, in window coordinates.
        const QRect section = inRoot(
            header->viewport(), QRect(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height()));
        // The fill beside the label, and the label's ink (away from the section's edges).
        const QRgb headerFill = shot.pixel(section.center().x() + section.width() / 4, section.center().y());
        // The pixel that contrasts most with the fill in the left half of the section, inset by 4
        // px, is taken as the label's ink.
        const QRgb headerText = furthestFrom(
            shot, QRect(section.left() + 4, section.top() + 4, section.width() / 2, section.height() - 8), headerFill);
        // 4.5:1 is the contrast the comment above asks for; a uniform section gives 1 and fails.
        QVERIFY2(contrast(headerText, headerFill) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2").arg(QColor(headerText).name(), QColor(headerFill).name())));

        auto rowColour = [&](int row) {
            // Samples column 1, 4 px in from the cell's right edge and away from the number's
            // text.
            const QRect cell = inRoot(table->viewport(), table->visualRect(model.index(row, 1)));
            return shot.pixel(cell.right() - 4, cell.center().y());
        };
        // The selected row must be more than 40 away from both of its neighbours.
        QVERIFY2(distance(rowColour(2), rowColour(1)) > 40 && distance(rowColour(2), rowColour(3)) > 40,
                 qPrintable(QColor(rowColour(2)).name() + " against " + QColor(rowColour(1)).name()));
        AppDialogs::closeTop(w.page, std::nullopt);
    }

    // A dialog whose screen is deleted closes with no result.
    void screenGoneClosesDialog() {
        // The page is deleted while a warning is open over it.
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        auto out = std::make_shared<Outcome<std::optional<bool>>>();
        collect(AppDialogs::warning(w.page, "No", "Yes", "Sure?", "Warning"), out);
        QVERIFY(w.barrier());
        // Deleting the screen under the dialog must end the flow.
        delete w.page;
        QTRY_VERIFY(out->done);
        // Ended with no value, as a barrier dismissal ends it.
        QCOMPARE(out->value, std::optional<bool>());
        // The barrier goes too, after the result, so it is polled for.
        QTRY_VERIFY(!w.barrier());
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
