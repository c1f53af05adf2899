// Renders the interface kit in both languages to PNG files in <build>/gallery, to look at:
// a screen with the themed controls, the loading overlay and the four kinds of toast.

#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "kit/AppWindow.h"
#include "kit/LayerHost.h"
#include "kit/LoadingScreen.h"
#include "kit/LocaleSource.h"
#include "kit/Navigator.h"
#include "kit/RootView.h"
#include "kit/Screen.h"
#include "kit/Toast.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace morvel;

namespace {

class KitScreen : public Screen {
public:
    KitScreen() {
        setObjectName(QStringLiteral("kitScreen"));
        auto* bar = new QWidget;
        bar->setProperty("role", QStringLiteral("appBar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setFixedHeight(56);
        auto* barRow = new QHBoxLayout(bar);
        menu->setFont(AppTheme::face(FontFace::icons, 24));
        menu->setText(AppTheme::iconText(Icon::menu));
        barTitle->setFont(theme().font(TextStyle::titleLarge));
        for (QLabel* l : {menu, barTitle}) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, theme().scheme.onPrimary);
            l->setPalette(p);
        }
        barRow->addWidget(menu);
        barRow->addWidget(barTitle);
        barRow->addStretch();

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(bar);
        auto* body = new QVBoxLayout;
        body->setContentsMargins(32, 24, 32, 24);
        body->setSpacing(12);
        heading->setFont(theme().font(TextStyle::titleMedium));
        body->addWidget(heading);
        login->setMinimumHeight(40);
        password->setMinimumHeight(40);
        password->setEchoMode(QLineEdit::Password);
        password->setText(QStringLiteral("secret"));
        wrong->setMinimumHeight(40);
        wrong->setProperty("error", true);
        wrong->setText(QStringLiteral("12345"));
        body->addWidget(login);
        body->addWidget(password);
        body->addWidget(wrong);
        error->setProperty("role", QStringLiteral("errorText"));
        body->addWidget(error);
        remember->setChecked(true);
        body->addWidget(remember);
        auto* divider = new QFrame;
        divider->setProperty("role", QStringLiteral("divider"));
        body->addWidget(divider);
        combo->addItems({QStringLiteral("A"), QStringLiteral("B")});
        body->addWidget(combo);
        auto* buttons = new QHBoxLayout;
        cancel->setProperty("buttonStyle", QStringLiteral("text"));
        buttons->addWidget(logIn);
        buttons->addWidget(cancel);
        buttons->addStretch();
        body->addLayout(buttons);
        plural->setFont(theme().font(TextStyle::bodyLarge));
        plural->setWordWrap(true);
        body->addWidget(plural);
        body->addStretch();
        column->addLayout(body);
        for (QLabel* l : findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
    }

protected:
    void refresh() override {
        const AppLocalizations& t = l10n();
        barTitle->setText(t.loginHeading());
        heading->setText(t.accountHeading().trimmed());
        login->setPlaceholderText(t.loginLabel());
        wrong->setPlaceholderText(t.imeiLabel());
        error->setText(t.imeiMustBe15Digits());
        remember->setText(t.rememberMe());
        logIn->setText(t.logIn());
        cancel->setText(t.cancelButton());
        plural->setText(t.confirmDeleteSelectedSensors(1) + QLatin1Char('\n') + t.confirmDeleteSelectedSensors(3) +
                        QLatin1Char('\n') + t.confirmDeleteSelectedSensors(5) + QLatin1Char('\n') +
                        t.pageOfTotal(1, 3));
    }

private:
    QLabel* menu = new QLabel;
    QLabel* barTitle = new QLabel;
    QLabel* heading = new QLabel;
    QLineEdit* login = new QLineEdit;
    QLineEdit* password = new QLineEdit;
    QLineEdit* wrong = new QLineEdit;
    QLabel* error = new QLabel;
    QCheckBox* remember = new QCheckBox;
    QComboBox* combo = new QComboBox;
    QPushButton* logIn = new QPushButton;
    QPushButton* cancel = new QPushButton;
    QLabel* plural = new QLabel;
};

}  // namespace

class TestGallery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AppTheme::current().apply(*qApp);
        folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../gallery")).absolutePath();
        QVERIFY(QDir().mkpath(folder));
    }

    void render_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("uk") << QStringLiteral("uk");
    }
    void render() {
        QFETCH(QString, language);
        SimpleLocaleSource locale(language);
        AppWindow window(appWindowTitle(QStringLiteral("1.0.0")));
        auto* root = new RootView(locale, window.windowTitle());
        window.setCentralWidget(root);
        auto* screen = new KitScreen;
        root->navigator()->reset(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto save = [&](const QString& name) {
            QTest::qWait(420);  // past the entry animations
            const QString path = QStringLiteral("%1/kit_%2_%3.png").arg(folder, language, name);
            QVERIFY2(window.grab().save(path), qPrintable(path));
        };
        save(QStringLiteral("screen"));
        const AppLocalizations& t = AppLocalizations::current();
        LoadingScreen::shared().show(screen, t.pleaseWait());
        save(QStringLiteral("loading"));
        LoadingScreen::shared().show(screen, t.sensorDataNotScanned() + QLatin1Char('\n') + t.sensorDataNotScanned());
        save(QStringLiteral("loading_long"));
        LoadingScreen::shared().hide();
        const std::pair<ToastType, QString> toasts[] = {
            {ToastType::success, QStringLiteral("success")},
            {ToastType::info, QStringLiteral("info")},
            {ToastType::warning, QStringLiteral("warning")},
            {ToastType::error, QStringLiteral("error")},
        };
        for (const auto& [type, name] : toasts) {
            showToast(screen, type == ToastType::error ? t.deviceNotConnected() : t.copiedSuccessfully(), type);
            save(QStringLiteral("toast_") + name);
        }
        showToast(screen,
                  t.ensureDeviceOnline() + QLatin1Char(' ') + t.selectFolderHint() + QLatin1Char(' ') +
                      t.needOneDevice(),
                  ToastType::info);
        save(QStringLiteral("toast_long"));
    }

private:
    QString folder;
};

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
