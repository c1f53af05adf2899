// The start-up gateway and the login page against a fake account server: sign-in, registration
// and recovery with each of their result texts, the saved-account suggestions (filter, select,
// delete, Enter), offline mode, the language switch, the wide and narrow card, the unattended
// sign-in at start, and flows that fail by an exception.

#include "Animations.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/AppWindow.h"
#include "state/Data.h"
#include "ui/kit/Dialogs.h"
#include "AccessibleTree.h"
#include "FakeServers.h"
#include "model/FilePathManager.h"
#include "ui/kit/LoadingScreen.h"
#include "ui/kit/Pictures.h"
#include "LogCapture.h"
#include "ui/kit/Navigator.h"
#include "state/Feedback.h"
#include "ui/kit/RootView.h"
#include "ui/shell/AppShell.h"
#include "ui/shell/ShellBridge.h"
#include "ui/shell/ShellRoutes.h"
#include "ui/shell/login/AuthGateway.h"
#include "ui/shell/login/LoginPage.h"
#include "platform/SecretProtection.h"
#include "TokenFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QCoroSignal>
#include <QFile>
#include <QScopeGuard>

#include <climits>
#include <memory>
#include <stdexcept>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeAccountServer;
using morvel::testbed::LogCapture;
using morvel::testbed::nowhereAddress;
using morvel::testbed::nowhereUrl;
using morvel::testbed::tokenFileFor;

namespace {

// Canned admitting reply: a result and a program access of ALLOW, plus token "tok-1", which the
// sign-in tests later find in userInfo.token. The "no access to this program" row leaves out the
// access field and expects a refusal.
const QByteArray kAllow = "{\"RESULT\":\"ALLOW\",\"morvel_access\":\"ALLOW\",\"TOKEN\":\"tok-1\",\"jwt\":\"jwt-1\"}";

// Reads one field of a form-encoded request body. Each '&' piece is split at its first '='. '+'
// becomes a blank before percent-decoding, as form encoding writes blanks. Example:
// "user=a+b&pwd=p%26q" with key "pwd" gives "p&q". A missing key and an empty value both give an
// empty QString, so callers cannot tell them apart.
QString formValue(const QByteArray& body, const QString& key) {
    for (const QByteArray& piece : body.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        QByteArray k = piece.left(eq), v = piece.mid(eq + 1);
        // The '+' replacement must come before fromPercentEncoding, or an encoded "%2B" would
        // wrongly turn into a blank.
        k.replace('+', ' ');
        v.replace('+', ' ');
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(k)) == key)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
    }
    return QString();
}

// The window with a real state over the fake account server; the scheme server and the device
// server's host are loopback addresses where nothing listens.
struct Shell {
    // Shell keeps a reference, so the server must outlive it; here the test object owns the
    // server.
    FakeAccountServer& server;
    AppShell app;
    Data& data;
    AppWindow& window;
    RootView* root;

    // The device server's address is passed as a host string, the scheme server as a URL. Both
    // point to loopback where nothing answers, so only the account server's replies matter.
    explicit Shell(FakeAccountServer& server, const QString& language = QStringLiteral("en"))
        : server(server), app(DataEndpoints{server.baseUrl().toString(), nowhereUrl(), nowhereAddress().toString()}),
          data(app.data()), window(app.window()), root(app.root()) {
        // A fake secret protector, so saved passwords pass through a codec without the platform's
        // key store. The test's save() uses the same kind, so the two can read each other's
        // accounts.
        data.setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
        data.setAccountSecondLength(50ms);
        // Scheme and version loading are replaced by coroutines that finish at once, so no request
        // for them reaches the fake server. The schemes test overrides _loadSchemes again.
        data._loadSchemes = []() -> QCoro::Task<> { co_return; };
        data._loadVersions = []() -> QCoro::Task<> { co_return; };
        // Setting the language alone is not enough; notifyListeners lets the widgets listening to
        // the state pick it up before the window is shown.
        data.locale = language;
        data.notifyListeners();
        // The window must be active so that focus-driven behaviour, such as the suggestions
        // opening when the account field gets focus, happens as in real use.
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    ~Shell() {
        // closeTop returns true while it closed a dialog, so this loop empties the dialog stack.
        while (AppDialogs::closeTop(root, std::nullopt)) {}
        // LoadingScreen is shared by all windows, so an overlay left shown would carry over into
        // the next test's checks.
        LoadingScreen::shared().hide();
    }

    Navigator* nav() const { return root->navigator(); }
    LoginPage* openLogin() {
        // Each call makes a fresh page in the sign-in view. reset() replaces the whole navigator
        // stack with it, so depth is 1 afterwards.
        auto* page = new LoginPage(data, AuthView::login);
        nav()->reset(page);
        return page;
    }
    // qobject_cast yields null when the current screen is not a LoginPage, so tests use this both
    // as a pointer and as a "still on the login page" check.
    LoginPage* page() const { return qobject_cast<LoginPage*>(nav()->current()); }
    bool onDashboard() const {
        Screen* s = nav()->current();
        // Depth 1 is required too, so a dashboard pushed on top of the login page would not count
        // as the finished sign-in.
        return s && s->objectName() == QLatin1String("dashboard") && nav()->depth() == 1;
    }
    template <typename W = QWidget>
    W* find(const char* name) const {
        return root->findChild<W*>(QLatin1String(name));
    }
    QLineEdit* input(const char* name) const { return find<QLineEdit>(name); }
    // The button must exist and be visible. Inside this void helper, QVERIFY2 records the failure
    // and returns before the click, naming the button in the message.
    void click(const char* name) const {
        auto* b = find<QAbstractButton>(name);
        QVERIFY2(b, name);
        QVERIFY2(b->isVisible(), name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The message of the topmost dialog, "" when none is open.
    QString dialogMessage() const {
        // Barriers are searched from the last found back to the first, so when dialogs are stacked
        // the newest visible one supplies the message.
        const auto barriers = root->findChildren<QWidget*>(QStringLiteral("appDialogBarrier"));
        for (auto it = barriers.crbegin(); it != barriers.crend(); ++it)
            if ((*it)->isVisible())
                if (auto* m = (*it)->findChild<QLabel*>(QStringLiteral("appDialogMessage"))) {
                    // Plain text is returned as is. Rich text is rendered through QTextDocument,
                    // and the line separators that <br> produces become '\n', so it compares equal
                    // to the localized strings.
                    if (m->textFormat() == Qt::PlainText || !Qt::mightBeRichText(m->text())) return m->text();
                    QTextDocument doc;
                    doc.setHtml(m->text());
                    return doc.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
                }
        return QString();
    }
    // Counts every request to the API path, of any kind. Tests use it to tell whether a flow
    // reached the server.
    int posts() const { return int(server.requestsTo(QStringLiteral("/api.php")).size()); }
    QByteArray lastPost() const { return server.requestsTo(QStringLiteral("/api.php")).last().body; }
    void answer(const QByteArray& body) {
        // Replaces the reply for every later POST to the API path. A flow with two posts, such as
        // recovery, therefore calls this again between them.
        server.setRoute("POST", QStringLiteral("/api.php"), CannedReply::json(body));
    }
    QStringList savedNames() {
        QStringList out;
        // waitFor runs the event loop until the coroutine ends, so the saved list is read as
        // stored, not as the page shows it.
        for (const SavedAccount& a : QCoro::waitFor(data.getSavedAccounts())) out << a.username;
        return out;
    }
    QStringList rows() const {
        QStringList out;
        // With no list widget the result is empty. Each row carries the account name in its
        // "username" property, and the rows come in widget order.
        if (auto* list = find("savedAccountsList"))
            for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("savedAccountRow")))
                out << row->property("username").toString();
        return out;
    }
};

// The object names of the widgets painted while it watches.
class PaintSpy : public QObject {
public:
    // Names are appended on every paint, duplicates included; objects without a name add empty
    // entries.
    QStringList names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) names << watched->objectName();
        // Returning false lets the paint event reach the widget, so watching changes nothing on
        // screen.
        return false;
    }
};

const AppLocalizations& en() { return AppLocalizations::forLanguage(QStringLiteral("en")); }

}  // namespace

class TestLoginPage : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;
    // A temporary directory for QSettings files, so each run starts from empty settings and leaves
    // none behind.
    QTemporaryDir prefsDir;
    // One server for all tests, started once; init() resets its recorded requests and default
    // reply before each test.
    FakeAccountServer server;

    // Remembers an account for automatic sign-in, as a sign-in with "Remember me" does.
    void save(const char* user, const char* password) {
        // A separate Data with no scheme URL, used only to store the account. As the tests show,
        // the account saved last becomes the selected one and turns automatic sign-in on.
        Data data(DataEndpoints{server.baseUrl().toString(), QString(), nowhereAddress().toString()});
        data.setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
        QVERIFY(QCoro::waitFor(data.saveCredForAutoLogin(QString::fromUtf8(user), QString::fromUtf8(password))));
    }

private slots:
    void initTestCase() {
        // The theme is applied once to the application. Font sizes and colours checked later, such
        // as the 16 px body font and the scheme colours, come from it.
        AppTheme::current().apply(*qApp);
        // The executable directory is a temporary one, so files that FilePathManager places there,
        // such as the token file, stay inside the test.
        FilePathManager::setExecutableDirectory(exeDir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("morvel-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_loginpage"));
        // Organization and application names decide the settings file's name; with the path
        // redirected, QSettings() in every test reads and writes under prefsDir.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefsDir.path());
        LogCapture::install();
        QVERIFY(server.start());
    }
    void init() {
        server.clearRequests();
        // Any request without a route gets a plain "NO" result, so a flow that posts unexpectedly
        // receives a refusal instead of hanging.
        server.setDefaultReply(CannedReply::json("{\"RESULT\":\"NO\"}"));
        LogCapture::clear();
        // Settings written by the previous test, such as useAutoLogin, are dropped. sync() writes
        // the cleared state to disk at once.
        QSettings().clear();
        QSettings().sync();
    }

    // ---- sign-in ----

    void signIn_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("messageKey");  // "" when the dashboard opens
        // An admitted sign-in: one post, the dashboard, and no message.
        QTest::newRow("admitted") << "ann"
                                  << "pw" << kAllow << true << "";
        QTest::newRow("refused") << "ann"
                                 << "pw" << QByteArray("{\"RESULT\":\"DENY\"}") << true << "errorTryAgain";
        QTest::newRow("no access to this program")
            << "ann"
            << "pw" << QByteArray("{\"RESULT\":\"ALLOW\",\"TOKEN\":\"t\"}") << true << "invalidCredentials";
        QTest::newRow("unreadable reply") << "ann"
                                          << "pw" << QByteArray("<html>") << true << "errorTryAgain";
        // Empty user name or password is caught on the page: nothing is sent and the
        // empty-credentials message shows, whatever the server would say.
        QTest::newRow("empty user name") << ""
                                         << "pw" << kAllow << false << "emptyCredentials";
        QTest::newRow("empty password") << "ann"
                                        << "" << kAllow << false << "emptyCredentials";
    }
    void signIn() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, reply);
        QFETCH(bool, sent);
        QFETCH(QString, messageKey);
        Shell s(server);
        s.answer(reply);
        s.openLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QTest::keyClicks(s.input("loginAccountInput"), user);
        QTest::keyClicks(s.input("loginPasswordInput"), password);
        // The sign-in lets go of the overlay before the dashboard opens; the dashboard's first
        // fill then holds it for a while of its own.
        std::optional<bool> overlayAtSwitch;
        // The lambda records only the first screen change, which is the switch away from the login
        // page. Later changes keep the first value.
        QObject watch;  // goes before overlayAtSwitch, so the window's teardown writes nothing to it
        QObject::connect(s.nav(), &Navigator::currentChanged, &watch, [&overlayAtSwitch] {
            if (!overlayAtSwitch) overlayAtSwitch = LoadingScreen::shared().isShown();
        });
        s.click("logInButton");
        if (messageKey.isEmpty()) {
            QTRY_VERIFY(s.onDashboard());
            QCOMPARE(overlayAtSwitch, std::optional<bool>(false));
            // After the switch the dashboard's first fill shows the overlay again. Up to 5 s are
            // allowed for it to go before the final overlay check.
            QTRY_VERIFY_WITH_TIMEOUT(!LoadingScreen::shared().isShown(), 5000);
            QCOMPARE(s.data.userInfo.token, QStringLiteral("tok-1"));
            QCOMPARE(s.data.userInfo.login, user);
        } else {
            QTRY_COMPARE(s.dialogMessage(), en().textByName(messageKey));
            QVERIFY(s.page());
            QVERIFY(s.data.userInfo.token.isEmpty());
        }
        QVERIFY(!LoadingScreen::shared().isShown());
        // In both branches the overlay must be gone. Exactly one post is expected when the fields
        // were filled, none when the page refused early.
        QCOMPARE(s.posts(), sent ? 1 : 0);
        // The password goes out exactly as typed, with no trimming, unlike the user name in the
        // next test.
        if (sent) QCOMPARE(formValue(s.lastPost(), "pwd"), password);
    }

    // A user name of blanks passes the empty check and goes out trimmed, as an empty name.
    void blankUserNameIsSentEmpty() {
        Shell s(server);
        s.answer("{\"RESULT\":\"DENY\"}");
        s.openLogin();
        QTest::keyClicks(s.input("loginAccountInput"), "   ");
        QTest::keyClicks(s.input("loginPasswordInput"), "pw");
        // Return in the password field submits the form as the button does.
        QTest::keyClick(s.input("loginPasswordInput"), Qt::Key_Return);
        QTRY_COMPARE(s.posts(), 1);
        // formValue returns an empty QString for an empty value, so this checks that the three
        // blanks were trimmed away before sending.
        QCOMPARE(formValue(s.lastPost(), "user"), QString());
        QTRY_COMPARE(s.dialogMessage(), en().errorTryAgain());
    }

    // "Remember me" as it stood when the attempt began decides what is kept for the next start.
    void rememberMeDecidesTheAutomaticSignIn_data() {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }
    void rememberMeDecidesTheAutomaticSignIn() {
        QFETCH(bool, remember);
        // Saving "old" turns automatic sign-in on. The page therefore opens with that account
        // filled in and "Remember me" ticked, which is why the fields are cleared below.
        save("old", "old-pw");
        Shell s(server);
        s.answer(kAllow);
        s.openLogin();
        auto* check = s.find<QCheckBox>("rememberMeCheck");
        QTRY_VERIFY(check->isChecked());  // auto-login of the saved account is on
        s.input("loginAccountInput")->clear();
        s.input("loginPasswordInput")->clear();
        // Clicks 4 px in from the checkbox's left edge at mid-height, toggling it off for the "not
        // remembered" row.
        if (!remember) QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
        QCOMPARE(check->isChecked(), remember);
        // Blanks around the name show the trimming: the saved account is "Ann", not " Ann ".
        QTest::keyClicks(s.input("loginAccountInput"), " Ann ");
        QTest::keyClicks(s.input("loginPasswordInput"), "pw");
        s.click("logInButton");
        QTRY_VERIFY(s.onDashboard());
        QCOMPARE(QCoro::waitFor(s.data.checkAutoLogin()), remember);
        // Saved accounts list newest first, so "Ann" comes before "old". Without "Remember me"
        // nothing new is stored and no account is selected.
        QCOMPARE(s.savedNames(), remember ? QStringList({"Ann", "old"}) : QStringList({"old"}));
        QCOMPARE(QCoro::waitFor(s.data.getSelectedAccountUsername()),
                 remember ? std::optional<QString>("Ann") : std::nullopt);
    }

    // ---- registration ----

    void registration_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("messageKey");  // "" when the dashboard opens
        // Registration admits with an "OK" result and its own token, tok-9, checked against
        // userInfo.token below.
        QTest::newRow("registered") << "new@example.org" << QByteArray("{\"RESULT\":\"OK\",\"TOKEN\":\"tok-9\"}")
                                    << true << "";
        QTest::newRow("user exists") << "new@example.org" << QByteArray("{\"RESULT\":\"USER EXIST\"}") << true
                                     << "userExists";
        QTest::newRow("bad parameters") << "new@example.org" << QByteArray("{\"RESULT\":\"PARAMS ERROR\"}") << true
                                        << "invalidRegistrationParams";
        QTest::newRow("another refusal") << "new@example.org" << QByteArray("{\"RESULT\":\"BLOCKED\"}") << true
                                         << "errorTryAgain";
        QTest::newRow("unreadable reply") << "new@example.org" << QByteArray("oops") << true << "errorTryAgain";
        // A malformed address with two dots in a row is refused on the page before any post, with
        // the same message as the server's "PARAMS ERROR".
        QTest::newRow("invalid address") << "new@example..org" << QByteArray("{\"RESULT\":\"OK\"}") << false
                                         << "invalidRegistrationParams";
    }
    void registration() {
        QFETCH(QString, email);
        QFETCH(QByteArray, reply);
        QFETCH(bool, sent);
        QFETCH(QString, messageKey);
        // A saved account exists before registering, so the end of the test can show that
        // registration leaves it and the automatic sign-in untouched.
        save("kept", "kept-pw");
        Shell s(server);
        s.answer(reply);
        s.openLogin();
        s.click("showRegisterButton");
        QTRY_VERIFY(s.input("registerLoginInput")->isVisible());
        QTest::keyClicks(s.input("registerLoginInput"), "newbie");
        QTest::keyClicks(s.input("registerPasswordInput"), "pw9");
        QTest::keyClicks(s.input("registerEmailInput"), email);
        // Return in the email field, the last field of the view, submits the registration.
        QTest::keyClick(s.input("registerEmailInput"), Qt::Key_Return);
        if (messageKey.isEmpty()) {
            QTRY_VERIFY(s.onDashboard());
            QCOMPARE(s.data.userInfo.token, QStringLiteral("tok-9"));
        } else {
            QTRY_COMPARE(s.dialogMessage(), en().textByName(messageKey));
            // On any failure the page stays in the registration view, so the user can correct the
            // fields.
            QCOMPARE(s.page()->currentView(), AuthView::registration);
            QVERIFY(s.data.userInfo.token.isEmpty());
        }
        QCOMPARE(s.posts(), sent ? 1 : 0);
        // Registration leaves the saved accounts and the automatic sign-in as they were.
        QCOMPARE(s.savedNames(), QStringList{"kept"});
        QVERIFY(QCoro::waitFor(s.data.checkAutoLogin()));
    }

    // ---- recovery ----

    void recovery_data() {
        QTest::addColumn<QByteArray>("recoveryReply");
        QTest::addColumn<QByteArray>("checkReply");
        QTest::addColumn<QString>("messageKey");
        // Recovery takes two posts: one asks for a PIN by email, the second sends the PIN with a
        // new password. Each row gives both replies.
        QTest::newRow("password reset") << QByteArray("{\"RESULT\":\"OK\"}") << QByteArray("{\"RESULT\":\"OK\"}")
                                        << "passwordResetDone";
        QTest::newRow("wrong PIN") << QByteArray("{\"RESULT\":\"OK\"}") << QByteArray("{\"RESULT\":\"NO\"}")
                                   << "errorTryAgainOrLogin";
        // An empty check reply marks rows where the first reply already ends the flow, so no PIN
        // dialog opens.
        QTest::newRow("unknown address") << QByteArray("{\"RESULT\":\"NO\"}") << QByteArray() << "errorTryAgain";
    }
    void recovery() {
        QFETCH(QByteArray, recoveryReply);
        QFETCH(QByteArray, checkReply);
        QFETCH(QString, messageKey);
        Shell s(server);
        s.answer(recoveryReply);
        LoginPage* page = s.openLogin();
        s.click("showRecoveryButton");
        QTRY_VERIFY(s.input("recoveryEmailInput")->isVisible());
        QTest::keyClicks(s.input("recoveryEmailInput"), " ann@example.org ");
        s.click("recoveryButton");
        QTRY_COMPARE(s.posts(), 1);
        // The first post sends the address exactly as typed, blanks included; the check post below
        // sends it trimmed.
        QCOMPARE(formValue(s.lastPost(), "email"), QStringLiteral(" ann@example.org "));
        if (checkReply.isEmpty()) {
            QTRY_COMPARE(s.dialogMessage(), en().textByName(messageKey));
            QVERIFY(!LoadingScreen::shared().isShown());
            return;
        }
        // The PIN dialog opens with the overlay gone, so it can be typed into.
        QTRY_VERIFY(s.input("recoveryPin"));
        QVERIFY(!LoadingScreen::shared().isShown());
        QCOMPARE(s.dialogMessage(), en().pinSentByEmail());
        QTest::keyClicks(s.input("recoveryNewPassword"), "n3w");
        QTest::keyClicks(s.input("recoveryPin"), "0042");
        QCOMPARE(s.input("recoveryPin")->echoMode(), QLineEdit::Password);
        // The check reply is installed only now, because the same route answered the first post.
        s.answer(checkReply);
        // The dialog's second button confirms the PIN and new password and sends the check.
        s.click("appDialogSecondButton");
        QTRY_COMPARE(s.dialogMessage(), en().textByName(messageKey));
        // Only one dialog stays open: the result takes the PIN dialog's place instead of stacking
        // on it.
        QCOMPARE(AppDialogs::openCount(page), 1);
        const QByteArray check = s.lastPost();
        QCOMPARE(formValue(check, "action"), QStringLiteral("user_recovery_check_new"));
        QCOMPARE(formValue(check, "email"), QStringLiteral("ann@example.org"));
        QCOMPARE(formValue(check, "pwd"), QStringLiteral("n3w"));
        QCOMPARE(formValue(check, "pin"), QStringLiteral("0042"));
        // Whatever the outcome, the page stays in the recovery view.
        QCOMPARE(page->currentView(), AuthView::recovery);
    }

    // ---- saved accounts ----

    void suggestionsFilterAndSelect() {
        save("alice", "a-pw");
        save("bob", "b-pw");
        save("Malice", "m-pw");
        // With automatic sign-in off the account field starts empty, so the list shows every saved
        // account unfiltered.
        QSettings().setValue("useAutoLogin", false);
        Shell s(server);
        s.answer(kAllow);
        LoginPage* page = s.openLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        // The field has the focus from the start, so the list opens as soon as the accounts are read.
        QTRY_VERIFY(page->suggestionsShown());
        // Rows come newest first, the reverse of the save order.
        QCOMPARE(s.rows(), (QStringList{"Malice", "bob", "alice"}));
        QCOMPARE(s.input("loginAccountInput")->placeholderText(), en().searchSavedAccountsHint());
        // Filtering is a case-insensitive substring match: "LIC" keeps "Malice" and "alice" and
        // drops "bob".
        QTest::keyClicks(s.input("loginAccountInput"), "LIC");
        QTRY_COMPARE(s.rows(), (QStringList{"Malice", "alice"}));
        // "LICx" matches nothing, and the list shows the empty label instead of rows.
        QTest::keyClicks(s.input("loginAccountInput"), "x");
        QTRY_VERIFY(s.find("noSavedAccountsLabel"));
        QCOMPARE(s.find<QLabel>("noSavedAccountsLabel")->text(), en().noSavedAccounts());
        QTest::keyClick(s.input("loginAccountInput"), Qt::Key_Backspace);
        QTRY_COMPARE(s.rows().size(), 2);

        QWidget* bob = nullptr;
        s.input("loginAccountInput")->clear();
        QTRY_COMPARE(s.rows().size(), 3);
        for (QWidget* row : s.find("savedAccountsList")->findChildren<QWidget*>(QStringLiteral("savedAccountRow")))
            if (row->property("username") == QStringLiteral("bob")) bob = row;
        // Clicking a row signs in at once with that account's saved password, with no press of the
        // button.
        QTest::mouseClick(bob, Qt::LeftButton, {}, QPoint(20, bob->height() / 2));
        QTRY_VERIFY(s.onDashboard());
        QCOMPARE(formValue(s.lastPost(), "user"), QStringLiteral("bob"));
        QCOMPARE(formValue(s.lastPost(), "pwd"), QStringLiteral("b-pw"));
        // Selecting an account ticks "Remember me": it becomes the account of the next start.
        QCOMPARE(QCoro::waitFor(s.data.getSelectedAccountUsername()), std::optional<QString>("bob"));
    }

    // The hint of the empty account field is written whole at the size of typed text (16 px), in
    // both languages: between the icon and the arrow, on a second line where one is too short, its
    // letters as high as at that size and no ellipsis; typing hides it.
    void accountHintWhole_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("uk") << "uk";
    }
    void accountHintWhole() {
        QFETCH(QString, language);
        save("alice", "a-pw");
        QSettings().setValue("useAutoLogin", false);
        Shell s(server, language);
        s.openLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QLineEdit* edit = s.input("loginAccountInput");
        const QString hint = AppLocalizations::forLanguage(language).searchSavedAccountsHint();
        QTRY_COMPARE(edit->placeholderText(), hint);
        // The hint must fit between the field's icon and this arrow button, so the arrow has to be
        // shown, which needs a saved account.
        const QWidget* arrow = s.find("savedAccountsButton");
        QVERIFY(arrow->isVisible());
        // Without the focus, so that no cursor stands beside the hint.
        edit->clearFocus();
        QTRY_VERIFY(!edit->hasFocus());
        QWidget* field = s.find("loginAccountField");
        const QImage shot = field->grab().toImage();
        // The background is sampled 3 px down at the middle of the field, above any text.
        const QColor background = shot.pixelColor(field->width() / 2, 3);
        // A pixel counts as ink when its red, green and blue differ from the background by more
        // than 60 together. Example: background (255,255,255) and pixel (230,230,230) differ by
        // 75, so it is ink.
        const auto ink = [&](int x, int y) {
            const QColor c = shot.pixelColor(x, y);
            return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                       std::abs(c.blue() - background.blue()) >
                   60;
        };
        // Between the icon's glyph (centred in the 36 px at 4) and the arrow's, line by line: a
        // line is a band of rows with ink, apart from the next by rows without.
        const int from = 4 + 36, to = arrow->geometry().left();
        struct Band {
            int top, bottom, left, right;
        };
        QList<Band> bands;
        bool inBand = false;
        // Inside the frame and its round corners.
        for (int y = 6; y < field->height() - 6; ++y) {
            int left = INT_MAX, right = -1;
            for (int x = from; x < arrow->geometry().right(); ++x)
                if (ink(x, y) && !arrow->geometry().contains(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            // A row without ink ends the current band, so the next inked row starts a new line of
            // the hint.
            if (right < 0) {
                inBand = false;
                continue;
            }
            if (!inBand) bands.append({y, y, left, right});
            inBand = true;
            Band& b = bands.last();
            // The band grows downward and widens to the widest row seen. Example: rows with ink at
            // 50..120 and 48..110 give a band from 48 to 120.
            b.bottom = y, b.left = std::min(b.left, left), b.right = std::max(b.right, right);
        }
        // One line, or two when the hint wraps. More bands would mean a third line or stray marks.
        QVERIFY2(!bands.isEmpty() && bands.size() <= 2, qPrintable(QString::number(bands.size())));
        const QFont typed = AppTheme::current().font(TextStyle::bodyLarge);
        QCOMPARE(typed.pixelSize(), 16);
        const QFontMetrics metrics(typed);
        int inked = 0, tallest = 0;
        for (const Band& b : bands) {
            QVERIFY2(b.right < to,
                     qPrintable(QStringLiteral("the hint runs to %1, the arrow starts at %2").arg(b.right).arg(to)));
            // A line taller than the font's full height would mean the hint is drawn larger than
            // typed text.
            QVERIFY2(b.bottom - b.top + 1 <= metrics.height(),
                     qPrintable(QStringLiteral("a line of the hint is %1 px high").arg(b.bottom - b.top + 1)));
            tallest = std::max(tallest, b.bottom - b.top + 1);
            inked += b.right - b.left + 1;
        }
        // Ascenders to descenders of a 16 px face: some 15 px ("Type", "Пошук" reach below the line).
        QVERIFY2(tallest >= 13, qPrintable(QStringLiteral("the hint's letters are %1 px high").arg(tallest)));
        // Whole: its lines together as long as the hint at 16 less the blank it was broken at; an
        // ellipsis would leave it shorter by the cut words.
        QVERIFY2(inked >= metrics.horizontalAdvance(hint) - metrics.horizontalAdvance(u' ') - 8,
                 qPrintable(
                     QStringLiteral("%1 px of ink for a hint of %2").arg(inked).arg(metrics.horizontalAdvance(hint))));
        QTest::keyClicks(edit, "al");
        // Typed text uses the same 16 px size as the hint.
        QCOMPARE(edit->font().pixelSize(), 16);
        // The hint is a separate label, shown only while the field is empty.
        QVERIFY(!s.find("loginAccountHint")->isVisible());
        edit->clear();
        QVERIFY(s.find("loginAccountHint")->isVisible());
    }

    // Enter and Return on the focused "Log in" button sign in, as Space and a click do.
    void enterOnTheFocusedButtonSignsIn_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterOnTheFocusedButtonSignsIn() {
        QFETCH(int, key);
        Shell s(server);
        s.answer(kAllow);
        s.openLogin();
        QTest::keyClicks(s.input("loginAccountInput"), "ann");
        QTest::keyClicks(s.input("loginPasswordInput"), "pw");
        auto* button = s.find<QAbstractButton>("logInButton");
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        // Qt sends the keypad Enter with KeypadModifier, so the Enter row adds it to look like a
        // real key press.
        QTest::keyClick(button, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(s.onDashboard());
        QCOMPARE(formValue(s.lastPost(), "user"), QStringLiteral("ann"));
    }

    // The message line under a field keeps its room while it is empty: when "Can't be empty" or
    // "Error" appears under it, the fields and buttons of the view stay where they were drawn.
    void viewsStandStillWhenAMessageAppears_data() {
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::newRow("recovery") << "showRecoveryButton"
                                  << "recoveryEmailInput"
                                  << "a"
                                  << "recoveryButton";
        // The sign-in view is shown from the start, so no switch button is clicked, and an emptied
        // password field shows the message.
        QTest::newRow("sign-in") << ""
                                 << "loginPasswordInput"
                                 << ""
                                 << "logInButton";
        QTest::newRow("registration") << "showRegisterButton"
                                      << "registerLoginInput"
                                      << ""
                                      << "registerButton";
    }
    void viewsStandStillWhenAMessageAppears() {
        QFETCH(QString, show);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        Shell s(server);
        LoginPage* page = s.openLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        // qPrintable's buffer lasts only for the full expression, so each name is converted inside
        // the call that uses it.
        if (!show.isEmpty()) s.click(qPrintable(show));
        QLineEdit* edit = s.input(qPrintable(field));
        QTRY_VERIFY(edit->isVisible());
        QWidget* pressed = s.find(qPrintable(button));
        // Positions are read only after the view's entry animation ends; otherwise they would
        // still be moving.
        QVERIFY(testbed::waitForAnimations());  // the view's entry
        const auto place = [&](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
        const QRect fieldBefore = place(edit), buttonBefore = place(pressed);
        const QImage before = pressed->grab().toImage();
        edit->setFocus();
        // An edit that leaves the field empty (or not an address) shows the message.
        QTest::keyClick(edit, Qt::Key_X);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        auto* message = edit->parentWidget()->findChild<QLabel*>(QStringLiteral("startInputTextError"));
        QVERIFY(message);
        QTRY_VERIFY(message->isVisible());
        QVERIFY(!message->text().isEmpty());
        // Posted layout requests are delivered first, so any shift caused by the message would
        // already show in the positions.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(place(edit), fieldBefore);
        QCOMPARE(place(pressed), buttonBefore);
        // Comparing the button's pixels also catches changes inside it that a same-size move would
        // hide.
        QCOMPARE(pressed->grab().toImage(), before);
    }

    // What a screen reader finds in each view of the page (with the saved accounts' list open in
    // the sign-in view): every control named, none by a glyph, no field by what is typed in it.
    void screenReaderFindsEverythingNamed_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("uk") << "uk";
    }
    void screenReaderFindsEverythingNamed() {
        QFETCH(QString, language);
        save("alice", "a-pw");
        QSettings().setValue("useAutoLogin", false);
        Shell s(server, language);
        LoginPage* page = s.openLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QTRY_VERIFY(page->suggestionsShown());
        // Typing "al" keeps alice's row with its delete button in view; the typed password checks
        // that no field is named by its content.
        QTest::keyClicks(s.input("loginAccountInput"), "al");
        QTest::keyClicks(s.input("loginPasswordInput"), "secret");
        QTRY_VERIFY(s.find("savedAccountDelete"));
        // An empty fault text means the accessibility tree check found nothing to report for the
        // page.
        QCOMPARE(testbed::accessibleFaultText(page), QString());
        const AppLocalizations& t = AppLocalizations::forLanguage(language);
        QStringList names;
        for (const testbed::AccessibleNode& n : testbed::accessibleNodes(page)) names << n.name;
        // Every name listed here must be found in the page's accessible tree, in the language
        // under test.
        for (const QString& name : {t.loginLabel(), t.passwordLabel(), t.logIn(), t.rememberMe(), t.offlineMode(),
                                    t.changeLanguage(), t.savedAccountsTooltip(), t.deleteButton()})
            QVERIFY2(names.contains(name), qPrintable(name));
        // Each view is checked after its entry animation, since controls change with the view.
        for (AuthView view : {AuthView::registration, AuthView::login, AuthView::recovery}) {
            page->switchView(view);
            QVERIFY(testbed::waitForAnimations());  // the view's entry
            QCOMPARE(testbed::accessibleFaultText(page), QString());
        }
    }

    // The list hangs 20 below the middle of the account field's left edge, also after the window
    // changes between the narrow and the wide card, when the layout moves the card after the page
    // has been resized.
    void suggestionsFollowTheField() {
        save("alice", "a-pw");
        save("bob", "b-pw");
        QSettings().setValue("useAutoLogin", false);
        Shell s(server);
        s.window.resize(1100, 740);
        LoginPage* page = s.openLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QTRY_VERIFY(page->suggestionsShown());
        // The expected place is the account field's left edge at half its height, mapped into the
        // page and moved 20 px down. It is computed again each time because the card moves.
        const auto expected = [&] {
            QWidget* field = s.find("loginAccountField");
            return field->mapTo(page, QPoint(0, field->height() / 2)) + QPoint(0, 20);
        };
        QTRY_COMPARE(s.find("savedAccountsList")->pos(), expected());
        // The widths go narrow to wide and back, crossing the 1230 boundary both ways.
        for (const int width : {1280, 1100, 1280}) {
            s.window.resize(width, 740);
            QTRY_COMPARE(page->width(), width);
            // The card is 900 wide at 1230 and above, 449 below.
            QTRY_COMPARE(s.find("loginCard")->width(), width >= 1230 ? 900 : 449);
            QTRY_VERIFY(std::abs(s.find("loginCard")->geometry().center().x() - width / 2) <= 1);
            QVERIFY(page->suggestionsShown());
            QCOMPARE(s.find("savedAccountsList")->pos(), expected());
        }
    }

    void clickOutsideClosesTheList() {
        save("alice", "a-pw");
        Shell s(server);
        LoginPage* page = s.openLogin();
        QTRY_VERIFY(page->suggestionsShown());
        // A click on the heading, outside the field and list, closes the list and takes focus off
        // the field.
        QTest::mouseClick(s.find("loginHeading"), Qt::LeftButton);
        QTRY_VERIFY(!page->suggestionsShown());
        QVERIFY(!s.input("loginAccountInput")->hasFocus());
        // The arrow button toggles the list; opening it also gives the account field the focus.
        s.click("savedAccountsButton");
        QTRY_VERIFY(page->suggestionsShown());
        QVERIFY(s.input("loginAccountInput")->hasFocus());
        s.click("savedAccountsButton");
        QTRY_VERIFY(!page->suggestionsShown());
        // Clicking the password field closes the list and leaves the focus there.
        s.click("savedAccountsButton");
        QTRY_VERIFY(page->suggestionsShown());
        QTest::mouseClick(s.input("loginPasswordInput"), Qt::LeftButton);
        QTRY_VERIFY(!page->suggestionsShown());
        QVERIFY(s.input("loginPasswordInput")->hasFocus());
        // None of these clicks may send a sign-in.
        QCOMPARE(s.posts(), 0);
    }

    void deletingTheAccountInTheField() {
        save("alice", "a-pw");
        // With automatic sign-in left on, the page fills in the selected account and its password.
        save("bob", "b-pw");  // the selected account, filled in at the start
        Shell s(server);
        LoginPage* page = s.openLogin();
        QTRY_COMPARE(s.input("loginAccountInput")->text(), QStringLiteral("bob"));
        QCOMPARE(s.input("loginPasswordInput")->text(), QStringLiteral("b-pw"));
        QVERIFY(s.find<QCheckBox>("rememberMeCheck")->isChecked());
        // Only "bob" is listed because the field's text "bob" filters the list.
        QTRY_COMPARE(s.rows(), QStringList{"bob"});
        s.click("savedAccountDelete");
        // Deleting the account that is in the field also empties both fields.
        QTRY_VERIFY(s.input("loginAccountInput")->text().isEmpty());
        QVERIFY(s.input("loginPasswordInput")->text().isEmpty());
        QCOMPARE(s.savedNames(), QStringList{"alice"});
        // The deleted account was the one for the automatic sign-in: that is off now.
        QVERIFY(!s.find<QCheckBox>("rememberMeCheck")->isChecked());
        QVERIFY(!QCoro::waitFor(s.data.checkAutoLogin()));
        // With the field empty the filter is gone, so the remaining "alice" is listed.
        QTRY_COMPARE(s.rows(), QStringList{"alice"});
        s.click("savedAccountDelete");
        // Deleting the last account closes the list and stops it opening again; the arrow hides
        // and the placeholder goes back to the plain login label.
        QTRY_VERIFY(!page->suggestionsShown());
        QVERIFY(!page->suggestionsWanted());
        QVERIFY(!s.find("savedAccountsButton")->isVisible());
        QCOMPARE(s.input("loginAccountInput")->placeholderText(), en().loginLabel());
        QCOMPARE(s.savedNames(), QStringList{});
    }

    void enterWithTheExactNameSignsIn_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("signsIn");
        // Enter signs in only when the text equals a saved name, ignoring letter case; the saved
        // name and password are sent, not the typed text.
        QTest::newRow("other letter case") << "CAROL" << true;
        QTest::newRow("part of the name") << "car" << false;
    }
    void enterWithTheExactNameSignsIn() {
        QFETCH(QString, typed);
        QFETCH(bool, signsIn);
        save("Carol", "c-pw");
        QSettings().setValue("useAutoLogin", false);
        Shell s(server);
        s.answer(kAllow);
        LoginPage* page = s.openLogin();
        QTRY_VERIFY(page->suggestionsShown());
        QTest::keyClicks(s.input("loginAccountInput"), typed);
        QTest::keyClick(s.input("loginAccountInput"), Qt::Key_Return);
        if (signsIn) {
            QTRY_VERIFY(s.onDashboard());
            QCOMPARE(formValue(s.lastPost(), "user"), QStringLiteral("Carol"));
            QCOMPARE(formValue(s.lastPost(), "pwd"), QStringLiteral("c-pw"));
        } else {
            // A short wait gives a wrongly started sign-in time to post before the count is
            // checked.
            QTest::qWait(100);
            QCOMPARE(s.posts(), 0);
            QCOMPARE(s.page(), page);
        }
    }

    // ---- the toolbar ----

    void offlineModeSendsNothing() {
        Shell s(server);
        s.openLogin();
        s.click("offlineModeButton");
        QTRY_VERIFY(s.onDashboard());
        // Offline mode puts the same "OFFLINE" text into the login, password and token.
        QCOMPARE(s.data.userInfo.login, QStringLiteral("OFFLINE"));
        QCOMPARE(s.data.userInfo.password, QStringLiteral("OFFLINE"));
        QCOMPARE(s.data.userInfo.token, QStringLiteral("OFFLINE"));
        QTest::qWait(50);
        // All requests are counted here, not only the API path, so offline mode may contact no
        // part of the server.
        QCOMPARE(server.requests().size(), 0);
    }

    void changeLanguageFlipsBetweenTheTwo() {
        Shell s(server);
        LoginPage* page = s.openLogin();
        // The button switches between the two languages, en and uk, without replacing the page.
        s.click("changeLanguageButton");
        QTRY_COMPARE(s.data.locale, QStringLiteral("uk"));
        const AppLocalizations& uk = AppLocalizations::forLanguage(QStringLiteral("uk"));
        QTRY_COMPARE(s.find<QAbstractButton>("logInButton")->text(), uk.logIn());
        QCOMPARE(s.find("offlineModeButton")->toolTip(), uk.offlineMode());
        s.click("changeLanguageButton");
        QTRY_COMPARE(s.data.locale, QStringLiteral("en"));
        QTRY_COMPARE(s.find<QAbstractButton>("logInButton")->text(), en().logIn());
        QCOMPARE(s.page(), page);
    }

    // ---- the card ----

    // The picture stands at the card's left only in a window at least 1230 wide.
    void wideAndNarrowCard_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("picture");
        // The two rows sit just below and at the 1230 px boundary where the picture appears.
        QTest::newRow("1229") << 1229 << false;
        QTest::newRow("1230") << 1230 << true;
    }
    void wideAndNarrowCard() {
        QFETCH(int, width);
        QFETCH(bool, picture);
        Shell s(server);
        s.window.resize(width, 740);
        LoginPage* page = s.openLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QTRY_COMPARE(page->width(), width);
        QWidget* card = s.find("loginCard");
        QTRY_COMPARE(card->width(), picture ? 900 : 449);
        // Whatever the width, the card stands in the middle of the window.
        QTRY_VERIFY(std::abs(card->geometry().center().x() - page->width() / 2) <= 1);
        const QImage shot = page->grab().toImage();
        const QRect c = card->geometry();
        const QRgb primary = AppTheme::current().scheme.primary.rgb();
        const QRgb container = AppTheme::current().scheme.primaryContainer.rgb();
        // A point a quarter into the card, half-way down: the picture's area, or the view panel.
        const QPoint inCard(c.width() / 8, c.height() / 2);
        // Setting the alpha bits compares only the colour, whatever alpha the grab carries.
        const QRgb probe = shot.pixel(c.topLeft() + inCard) | 0xFF000000;
        if (picture) {
            // The picture at its own size, 451 by 476, filling the card's left part.
            const QImage own = pictures::render(QStringLiteral("assets/images/login.png"), {451, 476}).toImage();
            for (const QPoint at : {inCard, QPoint(340, 84), QPoint(440, 20)})
                QCOMPARE(QColor(shot.pixel(c.topLeft() + at)).rgb(), QColor(own.pixel(at)).rgb());
            QVERIFY(QColor(shot.pixel(c.topLeft() + QPoint(340, 84))) != QColor(primary));  // a point on the route
        } else {
            // In the narrow card the probe falls on the view panel, which is painted in the
            // scheme's primaryContainer colour.
            QCOMPARE(QColor(probe), QColor(container));
        }
    }

    // ---- the start-up gateway ----

    void unattendedSignInAtStart_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("dashboard");
        // The gateway signs in with the saved account unattended; admitted goes to the dashboard,
        // refused leaves the login page.
        QTest::newRow("admitted") << kAllow << true;
        QTest::newRow("password refused") << QByteArray("{\"RESULT\":\"DENY\"}") << false;
    }
    void unattendedSignInAtStart() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, dashboard);
        save("dan", "d-pw");
        Shell s(server);
        s.answer(reply);
        auto* gateway = new AuthGateway(s.data);
        s.nav()->reset(gateway);
        // The gateway shows its progress as soon as it becomes the current screen, before any
        // reply.
        QVERIFY(s.find("startupProgress")->isVisible());
        if (dashboard) {
            QTRY_VERIFY(s.onDashboard());
            QCOMPARE(s.data.userInfo.login, QStringLiteral("dan"));
            // Exactly one post: the unattended sign-in makes no second attempt.
            QCOMPARE(s.posts(), 1);
            return;
        }
        // The login page stays, with the remembered account filled in and "Remember me" ticked.
        QTRY_VERIFY(s.page());
        QTRY_COMPARE(s.input("loginAccountInput")->text(), QStringLiteral("dan"));
        QCOMPARE(s.input("loginPasswordInput")->text(), QStringLiteral("d-pw"));
        QVERIFY(s.find<QCheckBox>("rememberMeCheck")->isChecked());
        // Depth 1 shows that the login page replaced the gateway instead of being pushed over it.
        QCOMPARE(s.nav()->depth(), 1);
    }

    // The first screen after the gateway comes while the settings schemes are still being read:
    // they are not waited for, neither on the way to the login page nor on the way to the
    // dashboard of a token-file sign-in, and come in afterwards.
    void theFirstScreenComesWhileTheSchemesLoad_data() {
        QTest::addColumn<bool>("tokenFile");
        QTest::newRow("login page") << false;
        QTest::newRow("dashboard of a token-file sign-in") << true;
    }
    void theFirstScreenComesWhileTheSchemesLoad() {
        QFETCH(bool, tokenFile);
        QSettings().setValue("useAutoLogin", false);
        // The token file lives under the temporary executable directory. The guard removes it at
        // every exit so later tests do not start signed in by it.
        const QString tokenPath = FilePathManager::getDotTokenFilePath();
        const auto removeToken = qScopeGuard([&tokenPath] { QFile::remove(tokenPath); });
        if (tokenFile) {
            QFile file(tokenPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(tokenFileFor("file-token-9"));
        }
        Shell s(server);
        // The timer is not started until later, so the replaced scheme loader waits and the
        // schemes stay loading while the first screen comes.
        QTimer cacheRead;
        cacheRead.setSingleShot(true);
        QStringList events;
        Data* state = &s.data;
        s.data._loadSchemes = [state, &cacheRead, &events]() -> QCoro::Task<> {
            events << QStringLiteral("schemes asked for");
            co_await qCoro(&cacheRead, &QTimer::timeout);
            // The scheme is stored under a lowercase key while the check below looks it up in
            // uppercase, and expects to find it.
            state->settingsSchemes.insert(QStringLiteral("kite_hv2 / 1.0"), std::make_shared<FinalSettings>());
            events << QStringLiteral("schemes read");
        };
        PaintSpy painted;
        // The filter is installed on the application, so it sees paint events of all widgets and
        // shows that the first screen was actually drawn, not only created.
        qApp->installEventFilter(&painted);
        s.nav()->reset(new AuthGateway(s.data));
        if (tokenFile)
            QTRY_VERIFY(s.onDashboard());
        else
            QTRY_VERIFY(s.page());
        // Painted, with the schemes still loading.
        QTRY_VERIFY(painted.names.contains(tokenFile ? QStringLiteral("dashboard") : QStringLiteral("loginPage")));
        qApp->removeEventFilter(&painted);
        QVERIFY(s.data.schemesLoading());
        // The loader was started but has not finished: only its first event is recorded.
        QCOMPARE(events, QStringList{"schemes asked for"});
        if (tokenFile) QCOMPARE(s.data.userInfo.token, QStringLiteral("file-token-9"));

        // What needs the schemes awaits them and finds them.
        bool ready = false;
        // The coroutine takes plain pointers, not captures, so it does not depend on a lambda
        // object that goes away before it runs.
        const auto awaitSchemes = [](Data* state, bool* ready) -> QCoro::Task<> {
            co_await state->schemesReady();
            *ready = state->getSettingsModel(QStringLiteral("KITE_HV2 / 1.0")) != nullptr;
        };
        QCoro::Task<> waiting = awaitSchemes(state, &ready);
        // After 20 ms with the timer stopped, the awaiting task must still be waiting.
        QTest::qWait(20);
        QVERIFY(!ready);
        // A zero-interval start lets the timer fire on the next event loop pass and release the
        // loader.
        cacheRead.start(0);
        QCoro::waitFor(std::move(waiting));
        QVERIFY(ready);
        QCOMPARE(events, (QStringList{"schemes asked for", "schemes read"}));
        QVERIFY(!s.data.schemesLoading());
    }

    void startWithoutAutomaticSignIn() {
        save("erin", "e-pw");
        // With automatic sign-in off, the gateway goes straight to the login page without posting,
        // even though an account is saved.
        QSettings().setValue("useAutoLogin", false);
        Shell s(server);
        s.nav()->reset(new AuthGateway(s.data));
        QTRY_VERIFY(s.page());
        QCOMPARE(s.posts(), 0);
        // The suggestions open with the field empty and "Remember me" unticked, because no account
        // is filled in.
        QTRY_VERIFY(s.page()->suggestionsShown());
        QVERIFY(s.input("loginAccountInput")->text().isEmpty());
        QVERIFY(!s.find<QCheckBox>("rememberMeCheck")->isChecked());
    }

    // ---- lifetime and failures ----

    // A sign-in whose page is replaced while the server thinks shows nothing afterwards.
    void resultAfterThePageWentShowsNothing() {
        Shell s(server);
        // The reply comes 150 ms late, leaving time to replace the page while the sign-in waits.
        server.setRoute("POST", QStringLiteral("/api.php"), CannedReply::json("{\"RESULT\":\"DENY\"}").after(150ms));
        LoginPage* page = s.openLogin();
        QTest::keyClicks(s.input("loginAccountInput"), "ann");
        QTest::keyClicks(s.input("loginPasswordInput"), "pw");
        s.click("logInButton");
        QTRY_VERIFY(LoadingScreen::shared().isShown());
        // QPointer turns null when the page is deleted, so the test can wait for the page to be
        // really gone.
        QPointer<LoginPage> gone(page);
        s.nav()->reset(makeDashboard(s.data));
        QTRY_VERIFY(!gone);
        QTRY_COMPARE(s.posts(), 1);
        QTRY_VERIFY(!LoadingScreen::shared().isShown());
        // Waiting longer than the reply delay gives a late result every chance to open a dialog,
        // which must not happen.
        QTest::qWait(250);
        QCOMPARE(AppDialogs::openCount(s.root), 0);
        QVERIFY(s.onDashboard());
    }

    // A flow that throws is logged, its overlay goes, and the general error is shown while the
    // screen is still there; a screen that went away is left alone.
    void aThrowingFlowEndsInTheErrorDialog_data() {
        QTest::addColumn<bool>("screenStays");
        QTest::newRow("screen still shown") << true;
        QTest::newRow("screen gone") << false;
    }
    void aThrowingFlowEndsInTheErrorDialog() {
        QFETCH(bool, screenStays);
        Shell s(server);
        LoginPage* page = s.openLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        struct Flow {
            // The guard keeps the overlay shown for the coroutine's scope. The throw after 50 ms
            // shows that the overlay still goes when the flow ends by an exception.
            static QCoro::Task<> run(Screen* screen) {
                OverlayGuard overlay(screen, QStringLiteral("busy"));
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(50);
                co_await timer;
                throw std::runtime_error("the reply broke");
            }
        };
        // runScreenFlow starts the flow under the tag "testFlow", which prefixes the logged error
        // checked below.
        runScreenFlow(page, QStringLiteral("testFlow"), Flow::run(page));
        QVERIFY(LoadingScreen::shared().isShown());
        // Replacing the page while the flow waits covers the case where the screen has gone before
        // the throw.
        if (!screenStays) s.nav()->reset(makeDashboard(s.data));
        QTRY_VERIFY(!LoadingScreen::shared().isShown());
        QTRY_VERIFY(LogCapture::contains(QStringLiteral("[testFlow] ERROR: the reply broke")));
        if (screenStays) {
            QTRY_COMPARE(s.dialogMessage(), en().errorTryAgain());
        } else {
            // A short wait gives a wrongly shown error dialog time to appear before dialogs are
            // counted.
            QTest::qWait(50);
            QCOMPARE(AppDialogs::openCount(s.root), 0);
        }
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot, with init()
// before each.
QTEST_MAIN(TestLoginPage)
#include "tst_loginpage.moc"
