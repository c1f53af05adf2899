// The account credentials dialog: the masked rows offline and online, Show/Hide, copying the real
// value, the language switch re-texting the dialog at once, and PRO mode behind the access code
// (cancel, a wrong and the right code, kept across a restart; off at once).

#include "Animations.h"
#include "AccessibleTree.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/AppWindow.h"
#include "BuildSettings.h"
#include "state/Data.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/LoadingScreen.h"
#include "model/FilePathManager.h"
#include "LogCapture.h"
#include "LoopbackAddress.h"
#include "ui/kit/Navigator.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/RootView.h"
#include "ui/kit/Seams.h"
#include "ui/shell/AppShell.h"
#include "ui/shell/ShellBridge.h"
#include "ui/shell/ShellRoutes.h"
#include "ui/kit/Toast.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/shell/credentials/CredentialsForm.h"
#include "platform/SecretProtection.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace morvel;
using morvel::testbed::nowhereAddress;
using morvel::testbed::nowhereUrl;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QChar kDot(0x2022);

// The window with a screen to open the dialog over and a real state that reaches no server.
struct Shell {
    AppShell app{DataEndpoints{nowhereUrl(), nowhereUrl(), nowhereAddress().toString()}};
    Data& data = app.data();
    AppWindow& window = app.window();
    RootView* root = app.root();
    Screen* screen = nullptr;

    Shell() {
        data.locale = QStringLiteral("en");
        screen = makeDashboard(data);
        root->navigator()->reset(screen);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // The dashboard's first fill holds the loading overlay, which takes every click in the
        // window; the dialog is opened once the dashboard is ready, as a user could.
        (void)QTest::qWaitFor([] { return !LoadingScreen::shared().isShown(); }, 5000);
    }
    ~Shell() {
        while (AppDialogs::closeTop(root, std::nullopt)) {}
    }

    CredentialsForm* open() {
        showCredentialsForm(screen, data);
        return root->findChild<CredentialsForm*>();
    }
    CredentialsForm* form() const {
        for (CredentialsForm* f : root->findChildren<CredentialsForm*>())
            if (f->isVisible()) return f;
        return nullptr;
    }
    QWidget* row(const char* name) const { return form()->findChild<QWidget*>(QLatin1String(name)); }
    QString value(const char* rowName) const {
        return row(rowName)->findChild<QTextEdit*>(QStringLiteral("credentialValue"))->toPlainText();
    }
    QAbstractButton* button(const char* rowName, const char* name) const {
        return row(rowName)->findChild<QAbstractButton*>(QLatin1String(name));
    }
    ToggleSwitch* toggle(const char* name) const { return form()->findChild<ToggleSwitch*>(QLatin1String(name)); }
    QString toast() const {
        ToastWidget* t = ToastOverlayManager::shared().current();
        return t ? t->text() : QString();
    }
};

}  // namespace

class TestCredentials : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;
    QTemporaryDir prefsDir;

private slots:
    void initTestCase() {
        AppTheme::current().apply(*qApp);
        FilePathManager::setExecutableDirectory(exeDir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("morvel-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_credentials"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefsDir.path());
        testbed::LogCapture::install();
    }
    void init() {
        QSettings().clear();
        QSettings().sync();
        // One toast at a time in the program: the last test's has gone.
        QTRY_VERIFY_WITH_TIMEOUT(!ToastOverlayManager::shared().current(), 4000);
    }

    void rowsMaskTheSecrets_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("maskedPassword");
        QTest::addColumn<QString>("maskedToken");
        QTest::newRow("offline") << "OFFLINE"
                                 << "OFFLINE"
                                 << "OFFLINE" << QString(7, kDot) << QString(7, kDot);
        QTest::newRow("online") << "ann@example.org" << QString::fromUtf8("p\xc3\xa4ss \xf0\x9f\x94\x91")
                                << "7f3c9a01d2e84b56a9c0ffee12345678" << QString(6, kDot) << QString(32, kDot);
        QTest::newRow("signed out") << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "";
    }
    void rowsMaskTheSecrets() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, token);
        QFETCH(QString, maskedPassword);
        QFETCH(QString, maskedToken);
        Shell s;
        s.data.userInfo.login = login;
        s.data.userInfo.password = password;
        s.data.userInfo.token = token;
        QVERIFY(s.open());
        QTRY_COMPARE(s.value("loginRow"), login);
        QCOMPARE(s.value("passwordRow"), maskedPassword);
        QCOMPARE(s.value("tokenRow"), maskedToken);
        QVERIFY(!s.button("loginRow", "credentialRevealButton"));

        // Show and Hide on one row leave the other as it is.
        QAbstractButton* reveal = s.button("passwordRow", "credentialRevealButton");
        QCOMPARE(reveal->toolTip(), QStringLiteral("Show"));
        QTest::mouseClick(reveal, Qt::LeftButton);
        QCOMPARE(s.value("passwordRow"), password);
        QCOMPARE(s.value("tokenRow"), maskedToken);
        QCOMPARE(reveal->toolTip(), QStringLiteral("Hide"));
        QTest::mouseClick(reveal, Qt::LeftButton);
        QCOMPARE(s.value("passwordRow"), maskedPassword);

        // The values are hidden again every time the dialog opens.
        QTest::mouseClick(s.button("tokenRow", "credentialRevealButton"), Qt::LeftButton);
        QCOMPARE(s.value("tokenRow"), token);
        QTest::mouseClick(s.form()->findChild<QAbstractButton*>(QStringLiteral("credentialsCloseButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!s.form());
        QTRY_COMPARE(AppDialogs::openCount(s.screen), 0);
        QVERIFY(s.open());
        QTRY_VERIFY(s.form());
        QTRY_COMPARE(s.value("tokenRow"), maskedToken);
    }

    // Copy takes the real value, also while the row is hidden.
    void copyTakesTheRealValue_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("login") << "loginRow"
                               << "ann@example.org";
        QTest::newRow("hidden password") << "passwordRow"
                                         << "s3cret";
        QTest::newRow("hidden token") << "tokenRow"
                                      << "tok-77";
    }
    void copyTakesTheRealValue() {
        QFETCH(QString, row);
        QFETCH(QString, expected);
        Shell s;
        s.data.userInfo.login = QStringLiteral("ann@example.org");
        s.data.userInfo.password = QStringLiteral("s3cret");
        s.data.userInfo.token = QStringLiteral("tok-77");
        QVERIFY(s.open());
        Seams::clipboard().setText(QString());
        const QByteArray name = row.toLatin1();
        QTest::mouseClick(s.button(name.constData(), "credentialCopyButton"), Qt::LeftButton);
        QCOMPARE(Seams::clipboard().text(), expected);
        QCOMPARE(s.toast(), QStringLiteral("Copied successfully"));
        QCOMPARE(ToastOverlayManager::shared().current()->type(), ToastType::info);
    }

    // A screen reader hears what each button copies, shows or hides, in the language shown, and the
    // reveal button's name follows its state; Enter on a focused button presses it.
    void buttonsSayWhatTheyActOn_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("uk") << "uk";
    }
    void buttonsSayWhatTheyActOn() {
        QFETCH(QString, language);
        Shell s;
        s.data.userInfo.login = QStringLiteral("ann");
        s.data.userInfo.password = QStringLiteral("pw");
        s.data.userInfo.token = QStringLiteral("tok");
        if (language != s.data.locale) QCoro::waitFor(s.data.setLocale(language));
        QVERIFY(s.open());
        const AppLocalizations& t = AppLocalizations::forLanguage(language);
        const auto name = [&](const char* row, const char* button) {
            QAbstractButton* b = s.button(row, button);
            return b ? QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name) : QString();
        };
        QTRY_COMPARE(name("loginRow", "credentialCopyButton"), t.copyLogin());
        QCOMPARE(name("passwordRow", "credentialCopyButton"), t.copyPassword());
        QCOMPARE(name("tokenRow", "credentialCopyButton"), t.copyToken());
        QCOMPARE(name("passwordRow", "credentialRevealButton"), t.showPassword());
        QCOMPARE(name("tokenRow", "credentialRevealButton"), t.showToken());
        // The tooltips stay short.
        QCOMPARE(s.button("tokenRow", "credentialCopyButton")->toolTip(), t.copyTooltip());
        QCOMPARE(testbed::accessibleFaultText(s.form()), QString());

        QAbstractButton* reveal = s.button("tokenRow", "credentialRevealButton");
        reveal->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(reveal->hasFocus());
        QTest::keyClick(reveal, Qt::Key_Return);
        QTRY_COMPARE(s.value("tokenRow"), QStringLiteral("tok"));
        QCOMPARE(name("tokenRow", "credentialRevealButton"), t.hideToken());
        QCOMPARE(AppDialogs::openCount(s.screen), 1);
    }

    void languageSwitchRetextsTheDialogAtOnce() {
        Shell s;
        QVERIFY(s.open());
        auto* title = s.form()->findChild<QLabel*>(QStringLiteral("credentialsTitle"));
        QTRY_COMPARE(title->text(), QStringLiteral("Credentials"));
        // The switch's two sides are named in the language shown, not each in its own.
        auto* ukrainianSide = s.form()->findChild<QLabel*>(QStringLiteral("ukrainianLabel"));
        auto* englishSide = s.form()->findChild<QLabel*>(QStringLiteral("englishLabel"));
        QVERIFY(ukrainianSide && englishSide);
        QCOMPARE(ukrainianSide->text(), QStringLiteral("Ukrainian"));
        QCOMPARE(englishSide->text(), QStringLiteral("English"));
        QVERIFY(s.toggle("localeSwitch")->isOn());
        QTest::mouseClick(s.toggle("localeSwitch"), Qt::LeftButton);
        QTRY_COMPARE(s.data.locale, QStringLiteral("uk"));
        const AppLocalizations& uk = AppLocalizations::forLanguage(QStringLiteral("uk"));
        QTRY_COMPARE(title->text(), uk.credentialsTitle());
        QCOMPARE(ukrainianSide->text(), QString::fromUtf8("Українська"));
        QCOMPARE(englishSide->text(), QString::fromUtf8("Англійська"));
        QVERIFY(!s.toggle("localeSwitch")->isOn());
        QCOMPARE(s.button("passwordRow", "credentialRevealButton")->toolTip(), uk.showLabel());
        QCOMPARE(AppDialogs::openCount(s.screen), 1);
        // The choice is stored for the next start.
        QFile settings(FilePathManager::getSettingsFilePath());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("\"lang\": \"uk\""));
        QTest::mouseClick(s.toggle("localeSwitch"), Qt::LeftButton);
        QTRY_COMPARE(title->text(), QStringLiteral("Credentials"));
    }

    // typed: what is typed into the code dialog; none: the dialog is cancelled.
    void proModeBehindTheCode_data() {
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("toast");
        const QString code = QString::fromLatin1(build::kProAccessCode);
        QTest::newRow("right code") << std::optional<QString>(code) << true << "";
        QTest::newRow("wrong code") << std::optional<QString>(code == "1111" ? "2222" : "1111") << false
                                    << "Wrong code";
        QTest::newRow("code and one more digit") << std::optional<QString>(code + "0") << false << "Wrong code";
        QTest::newRow("letters are not taken")
            << std::optional<QString>(code.left(2) + "ab" + code.mid(2)) << true << "";
        QTest::newRow("nothing typed") << std::optional<QString>("") << false << "";
        QTest::newRow("cancelled") << std::optional<QString>() << false << "";
    }
    void proModeBehindTheCode() {
        QFETCH(std::optional<QString>, typed);
        QFETCH(bool, on);
        QFETCH(QString, toast);
        Shell s;
        QVERIFY(s.open());
        QTRY_VERIFY(s.form());
        QVERIFY(!s.toggle("proModeSwitch")->isOn());
        QTest::mouseClick(s.toggle("proModeSwitch"), Qt::LeftButton);
        QTRY_COMPARE(AppDialogs::openCount(s.screen), 2);
        // While the code is asked for, the switch still shows PRO mode off.
        QVERIFY(!s.toggle("proModeSwitch")->isOn());
        auto* field = s.root->findChild<QLineEdit*>(QStringLiteral("appDialogInput"));
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        if (typed) {
            QTest::keyClicks(field, *typed);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            AppDialogs::closeTop(s.screen, std::nullopt);
        }
        QTRY_COMPARE(AppDialogs::openCount(s.screen), 1);
        QTRY_COMPARE(s.data.proMode, on);
        QTRY_COMPARE(s.toggle("proModeSwitch")->isOn(), on);
        if (toast.isEmpty()) QTest::qWait(100);  // time for a toast that should not come
        QTRY_COMPARE(s.toast(), toast);
        QCOMPARE(QSettings().value("proMode", false).toBool(), on);
        if (!on) return;

        // Kept across a restart: the next start reads it back and the switch shows it.
        Shell next;
        QVERIFY(!next.data.proMode);
        QVERIFY(QCoro::waitFor(next.data.checkProMode()));
        QCoro::waitFor(next.data.changeProMode(QCoro::waitFor(next.data.checkProMode())));
        QVERIFY(next.open());
        QTRY_VERIFY(next.form());
        QTRY_VERIFY(next.toggle("proModeSwitch")->isOn());

        // Turning it off asks nothing.
        QTest::mouseClick(next.toggle("proModeSwitch"), Qt::LeftButton);
        QTRY_VERIFY(!next.data.proMode);
        QCOMPARE(AppDialogs::openCount(next.screen), 1);
        QTRY_VERIFY(!next.toggle("proModeSwitch")->isOn());
        QVERIFY(!QSettings().value("proMode").toBool());
    }

    // Drawn in either language: a revealed 32-character token on one line inside the card, the
    // dots of a hidden value some 6 px across, and the two switches one above the other.
    void valuesAndSwitchesAsDrawn_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("uk") << "uk";
    }
    void valuesAndSwitchesAsDrawn() {
        QFETCH(QString, language);
        Shell s;
        s.data.locale = language;
        s.data.userInfo.login = QStringLiteral("dispatcher@fleet.example");
        s.data.userInfo.password = QStringLiteral("s3cret-pass");
        s.data.userInfo.token = QStringLiteral("7f3c9a01d2e84b56a9c0ffee12345678");
        QVERIFY(s.open());
        CredentialsForm* form = s.form();
        QTRY_VERIFY(form && form->isVisible());
        QTest::qWait(200);  // past the thumbs' slide
        const ColorScheme& scheme = AppTheme::current().scheme;
        // The ink of a row's value: what differs from the card's fill.
        const auto valueInk = [&](const char* rowName) {
            auto* value = s.row(rowName)->findChild<QTextEdit*>(QStringLiteral("credentialValue"));
            const QImage shot = form->grab().toImage();
            const QRect area(value->mapTo(form, QPoint()), value->size());
            QRect ink;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qGray(shot.pixel(x, y)) < qGray(scheme.primaryContainer.rgb()) - 80) ink |= QRect(x, y, 1, 1);
            return std::make_pair(ink, QRect(s.row(rowName)->mapTo(form, QPoint()), s.row(rowName)->size()));
        };
        // A hidden password: dots of some 6 px, on one line.
        const auto [dots, passwordRow] = valueInk("passwordRow");
        QVERIFY2(dots.height() >= 5 && dots.height() <= 8, qPrintable(QString::number(dots.height())));
        QTest::mouseClick(s.button("tokenRow", "credentialRevealButton"), Qt::LeftButton);
        QTRY_COMPARE(s.value("tokenRow"), s.data.userInfo.token);
        QTest::qWait(50);
        const auto [token, tokenRow] = valueInk("tokenRow");
        // One line: no higher than a line of its letters; inside its row.
        QVERIFY2(!token.isEmpty() && token.height() <= 14, qPrintable(QString::number(token.height())));
        QVERIFY2(tokenRow.contains(token), qPrintable(QDebug::toString(token) + QDebug::toString(tokenRow)));
        // The switches: their tracks start at one x.
        ToggleSwitch* locale = s.toggle("localeSwitch");
        ToggleSwitch* pro = s.toggle("proModeSwitch");
        const QImage shot = form->grab().toImage();
        const auto trackLeft = [&](ToggleSwitch* t) {
            const QRect area(t->mapTo(form, QPoint()), t->size());
            const QColor card = scheme.primaryContainer;
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, area.center().y());
                if (std::abs(c.red() - card.red()) + std::abs(c.green() - card.green()) +
                        std::abs(c.blue() - card.blue()) >
                    30)
                    return x;
            }
            return -1;
        };
        QVERIFY(trackLeft(locale) >= 0);
        QCOMPARE(trackLeft(locale), trackLeft(pro));
    }

    // What is drawn: the picture panel in primary at the left, the form on the primary
    // container, the switch thumb in primary when on and grey when off.
    void drawnColours() {
        Shell s;
        s.data.proMode = false;
        QVERIFY(s.open());
        CredentialsForm* form = s.form();
        QTRY_VERIFY(form && form->isVisible());
        QVERIFY(testbed::waitForAnimations());  // past the thumb's slide
        const QImage shot = form->grab().toImage();
        const ColorScheme& scheme = AppTheme::current().scheme;
        QCOMPARE(form->size(), QSize(640, 380));
        // The picture whole and centred on the primary panel: primary above and below it, the
        // picture itself across the panel's width in the middle.
        QCOMPARE(QColor(shot.pixel(140, 8)), scheme.primary);
        QCOMPARE(QColor(shot.pixel(140, form->height() - 8)), scheme.primary);
        const QString panelPicture = QStringLiteral("assets/images/side_panel.png");
        const QRectF placed =
            pictures::placement(panelPicture, QRectF(0, 0, CredentialsForm::kSidePanelWidth, form->height()));
        QCOMPARE(placed.width(), qreal(CredentialsForm::kSidePanelWidth));
        const QImage own = pictures::render(panelPicture, placed.size().toSize()).toImage();
        for (const QPoint at : {QPoint(8, 8), QPoint(140, int(placed.height()) / 2), QPoint(270, 280)})
            QCOMPARE(QColor(shot.pixel(placed.topLeft().toPoint() + at)).rgb(), QColor(own.pixel(at)).rgb());
        QVERIFY(QColor(shot.pixel(placed.topLeft().toPoint() + QPoint(140, int(placed.height()) / 2))) !=
                scheme.primary);  // the mark
        QCOMPARE(QColor(shot.pixel(CredentialsForm::kSidePanelWidth + 6, 190)), scheme.primaryContainer);
        const auto thumbColour = [&](ToggleSwitch* t) {
            const QPoint centreOfThumb = t->mapTo(form, QPoint(t->isOn() ? t->width() - 15 : 15, t->height() / 2));
            return QColor(shot.pixel(centreOfThumb));
        };
        QCOMPARE(thumbColour(s.toggle("localeSwitch")), AppTheme::current().switchThumbOn);
        QCOMPARE(thumbColour(s.toggle("proModeSwitch")), AppTheme::current().switchThumbOff);
    }
};

QTEST_MAIN(TestCredentials)
#include "tst_credentials.moc"
