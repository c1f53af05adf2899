// The demo world end to end, as scripts/demo starts it: the application's window against the
// simulated trackers and the fake servers, the start-up gateway, signing in with the demo account
// on the login page, and the dashboard listing the account's devices (its grid the first page of
// them).
#include "ui/shell/cards/DeviceGrid.h"
#include "state/Data.h"
#include "DemoWorld.h"
#include "model/FilePathManager.h"
#include "link/SerialBackend.h"
#include "link/SerialWorker.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/Navigator.h"
#include "ui/kit/RootView.h"
#include "platform/SecretProtection.h"
#include "ui/shell/ShellBridge.h"
#include "ui/shell/login/AuthGateway.h"
#include "ui/shell/login/LoginPage.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace morvel::testbed;

class TestDemo : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;
    QTemporaryDir prefsDir;

private slots:
    void initTestCase() {
        AppTheme::current().apply(*qApp);
        FilePathManager::setExecutableDirectory(exeDir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("morvel-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_demo"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefsDir.path());
        QSettings().clear();
    }

    void signInShowsTheDemoDevices() {
        DemoWorld world;
        QVERIFY2(world.start(), qPrintable(world.errorString()));
        SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makeCompositeBackend(world.ports(), false)));

        Data data(DataEndpoints{world.accountServer().baseUrl().toString(), world.schemeServer().baseUrl().toString(),
                                world.deviceServer().host()});
        data.setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
        data.locale = QStringLiteral("en");
        DataLocaleSource locale(data);
        AppWindow window(QStringLiteral("demo"));
        auto* root = new RootView(locale, QStringLiteral("demo"));
        window.setCentralWidget(root);
        ShellDataUi ui(&data);
        data.setUi(&ui);
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        root->navigator()->reset(new AuthGateway(data));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginPage*>(root->navigator()->current()), 10000);
        auto* user = root->findChild<QLineEdit*>(QStringLiteral("loginAccountInput"));
        auto* password = root->findChild<QLineEdit*>(QStringLiteral("loginPasswordInput"));
        auto* logIn = root->findChild<QAbstractButton*>(QStringLiteral("logInButton"));
        QVERIFY(user && password && logIn);
        QTest::keyClicks(user, QString::fromLatin1(DemoWorld::kUser));
        QTest::keyClicks(password, QString::fromLatin1(DemoWorld::kPassword));
        QTest::mouseClick(logIn, Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(root->navigator()->current() &&
                                     root->navigator()->current()->objectName() == QLatin1String("dashboard"),
                                 10000);
        QCOMPARE(data.userInfo.login, QString::fromLatin1(DemoWorld::kUser));
        // Every device of the demo account in the list, each once per source, under its own IMEI;
        // the grid's first page shows the account's first devices.
        const auto listed = [&] {
            QStringList lines;
            if (auto* grid = root->findChild<TrackerGridView*>(QStringLiteral("trackerGridView")))
                for (const TrackerDataPtr& device : grid->devices())
                    lines << device->imei + QStringLiteral("  ·  ") + device->source;
            return lines;
        };
        const auto showsAll = [&] {
            QStringList inList;
            for (const TrackerDataPtr& device : data.devices().trackers)
                inList << device->imei + QStringLiteral("  ·  ") + device->source;
            for (const QString& imei : DemoWorld::accountImeis())
                if (inList.filter(imei + QStringLiteral("  ·  SERVER")).size() != 1) return false;
            const QStringList lines = listed();
            for (const QString& imei : DemoWorld::walkedImeis())
                if (lines.filter(imei + QStringLiteral("  ·  SERVER")).size() != 1) return false;
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(showsAll(), qPrintable(listed().join(QLatin1Char('\n'))), 15000);
        // and the unlocked simulated tracker that is not in the account, found on its port.
        QTRY_VERIFY2_WITH_TIMEOUT(listed().filter(QStringLiteral("860000000000002  ·  COM")).size() == 1,
                                  qPrintable(listed().join(QLatin1Char('\n'))), 15000);

        data.setUi(nullptr);
    }
};

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
