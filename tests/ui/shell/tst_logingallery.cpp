// Renders the start-up gateway, the login page in its three views (wide and narrow, with the
// saved-account suggestions), the password recovery dialog and the credentials dialog (online,
// revealed, offline, asking for the PRO code) in both languages to PNG files in <build>/gallery.

#include "Animations.h"
#include "Gallery.h"
#include "LoopbackAddress.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/AppWindow.h"
#include "state/Data.h"
#include "ui/kit/Dialogs.h"
#include "model/FilePathManager.h"
#include "ui/kit/InputFields.h"
#include "ui/kit/LoadingScreen.h"
#include "ui/kit/Navigator.h"
#include "ui/kit/RootView.h"
#include "ui/shell/ShellBridge.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/shell/credentials/CredentialsForm.h"
#include "ui/shell/login/AuthGateway.h"
#include "ui/shell/login/LoginPage.h"
#include "ui/shell/login/RecoveryDialog.h"
#include "platform/SecretProtection.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using morvel::testbed::Gallery;
using morvel::testbed::nowhereAddress;
using morvel::testbed::nowhereUrl;
using morvel::testbed::waitForAnimations;
using namespace std::chrono_literals;

// Each language row renders the screens in a fixed order and saves each picture. The two temporary
// directories last for the whole run: one is set as the executable directory, the other receives
// the saved accounts.
class TestLoginGallery : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;
    // Set as QSettings' user-scope native path in initTestCase, so the accounts render saves are
    // written here and removed with the directory.
    QTemporaryDir prefsDir;
    const Gallery login = Gallery::prefixed({}, QStringLiteral("login"));

    static DataEndpoints nowhere() {
        // Loopback addresses where nothing listens: every request fails at once.
        return {nowhereUrl(), nowhereUrl(), nowhereAddress().toString()};
    }

private slots:
    // Runs once before any row. The organization name, the application name and the settings path
    // together decide where QSettings() in render reads and writes, so they must be set before any
    // Data is built.
    void initTestCase() {
        AppTheme::current().apply(*qApp);
        FilePathManager::setExecutableDirectory(exeDir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("morvel-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_logingallery"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefsDir.path());
    }

    // One row per language, so render runs once for each and saves every picture once per
    // language.
    void render_data() { Gallery::addLanguageRows(); }
    void render() {
        QFETCH(QString, language);
        // Clears the accounts left by the previous language's row, so each row starts with exactly
        // the three saved below.
        QSettings().clear();
        Data data(nowhere());
        data.setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
        // Scheme and version loading are replaced by coroutines that return at once and load
        // nothing.
        data._loadSchemes = []() -> QCoro::Task<> { co_return; };
        data._loadVersions = []() -> QCoro::Task<> { co_return; };
        data.locale = language;
        // Three saved accounts, one with a long name, give the login page the suggestion list it
        // waits for below.
        QVERIFY(QCoro::waitFor(data.saveCredForAutoLogin(QStringLiteral("dispatcher@fleet.example"), "pw-1")));
        QVERIFY(QCoro::waitFor(data.saveCredForAutoLogin(QStringLiteral("a.very.long.account.name@example.org"), "x")));
        QVERIFY(QCoro::waitFor(data.saveCredForAutoLogin(QStringLiteral("demo"), "demo-password")));

        DataLocaleSource locale(data);
        AppWindow window(appWindowTitle(QStringLiteral("1.0.0")));
        auto* root = new RootView(locale, window.windowTitle());
        window.setCentralWidget(root);
        ShellDataUi ui(&data);
        // Data holds a pointer to ui, which is declared after data and destroyed before it, so it
        // is detached again at the end of render.
        data.setUi(&ui);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto save = [&](const QString& name) { QVERIFY(login.save(window, name, language)); };

        auto* gateway = new AuthGateway(data);
        root->navigator()->reset(gateway);
        // A spinner alone, the same in every language; taken before it moves on.
        if (Gallery::drawsWordlessPictures(language)) QVERIFY(login.save(window, QStringLiteral("gateway"), {}));
        QTRY_VERIFY(qobject_cast<LoginPage*>(root->navigator()->current()));
        auto* page = qobject_cast<LoginPage*>(root->navigator()->current());
        QTRY_VERIFY(page->suggestionsShown());
        save(QStringLiteral("login_suggestions"));

        auto* account = page->findChild<QLineEdit*>(QStringLiteral("loginAccountInput"));
        // No saved account matches zz, for the no-match picture. The field is then cleared, and a
        // click at the page's corner closes the suggestions before the plain login picture.
        QTest::keyClicks(account, QStringLiteral("zz"));
        save(QStringLiteral("login_no_match"));
        account->clear();
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(!page->suggestionsShown());
        save(QStringLiteral("login"));

        // Two narrower sizes, then back to the initial size so the pictures after them are taken
        // at the default size.
        window.resize(1100, 740);
        save(QStringLiteral("login_narrow"));
        window.resize(AppWindow::kMinimumSize);
        save(QStringLiteral("login_min"));
        window.resize(AppWindow::kInitialSize);

        page->switchView(AuthView::registration);
        auto* email = page->findChild<QLineEdit*>(QStringLiteral("registerEmailInput"));
        // One letter is typed into the login field and erased again, leaving it empty before the
        // email is typed.
        QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("registerLoginInput")), QStringLiteral("x"));
        QTest::keyClick(page->findChild<QLineEdit*>(QStringLiteral("registerLoginInput")), Qt::Key_Backspace);
        QTest::keyClicks(email, QStringLiteral("new.user@example.org"));
        save(QStringLiteral("register"));

        // Back to the login view, and its animations finish before recovery is shown, so the
        // recovery picture is not taken mid-transition.
        page->switchView(AuthView::login);
        QVERIFY(waitForAnimations());
        page->switchView(AuthView::recovery);
        QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("recoveryEmailInput")), QStringLiteral("ab@"));
        save(QStringLiteral("recovery"));

        showRecoveryDialog(page, data, QStringLiteral("ab@example.org"));
        // Types into whichever widget holds the focus once the dialog is shown.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
        save(QStringLiteral("recovery_dialog"));
        // Closes the dialog without a result and waits until none is open before the credentials
        // form is shown.
        AppDialogs::closeTop(page, std::nullopt);
        QTRY_COMPARE(AppDialogs::openCount(page), 0);

        // The form shows these values, so they are set before it opens.
        data.userInfo.login = QStringLiteral("dispatcher@fleet.example");
        data.userInfo.password = QStringLiteral("s3cret-pass");
        data.userInfo.token = QStringLiteral("7f3c9a01d2e84b56a9c0ffee12345678");
        showCredentialsForm(page, data);
        save(QStringLiteral("credentials"));
        auto* form = root->findChild<CredentialsForm*>();
        QVERIFY(form);
        // Clicks the reveal button in the password row and the token row for the revealed picture.
        for (const char* row : {"passwordRow", "tokenRow"})
            QTest::mouseClick(form->findChild<QWidget*>(QLatin1String(row))
                                  ->findChild<QAbstractButton*>(QStringLiteral("credentialRevealButton")),
                              Qt::LeftButton);
        save(QStringLiteral("credentials_revealed"));
        // Turning the PRO switch opens a second dialog above the credentials form, hence two open
        // dialogs. Both are closed, top first.
        QTest::mouseClick(form->findChild<ToggleSwitch*>(QStringLiteral("proModeSwitch")), Qt::LeftButton);
        QTRY_COMPARE(AppDialogs::openCount(page), 2);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
        save(QStringLiteral("credentials_pro_code"));
        AppDialogs::closeTop(page, std::nullopt);
        AppDialogs::closeTop(page, std::nullopt);
        QTRY_COMPARE(AppDialogs::openCount(page), 0);

        // The form reopened in offline mode, at the default and the minimum size.
        data.switchToOfflineMode();
        showCredentialsForm(page, data);
        save(QStringLiteral("credentials_offline"));
        window.resize(AppWindow::kMinimumSize);
        save(QStringLiteral("credentials_offline_min"));
        window.resize(AppWindow::kInitialSize);
        AppDialogs::closeTop(page, std::nullopt);
        QTRY_COMPARE(AppDialogs::openCount(page), 0);
        // Hides the shared loading screen so the next language's row does not start with it shown.
        LoadingScreen::shared().hide();
        data.setUi(nullptr);
    }
};

QTEST_MAIN(TestLoginGallery)
#include "tst_logingallery.moc"
