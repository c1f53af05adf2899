// The application's entry point: the theme, the main window and the root view.

#include "AppLocalizations.h"
#include "AppTheme.h"
#include "AppWindow.h"
#include "BuildSettings.h"
#include "LocaleSource.h"
#include "Navigator.h"
#include "RootView.h"
#include "StartScreen.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

int main(int argc, char** argv)
{
    using namespace morvel;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pavrin Morvel"));
    QApplication::setApplicationVersion(QString::fromLatin1(build::kAppVersion));
    AppTheme::current().apply(app);

    const QString title = appWindowTitle(QString::fromLatin1(build::kAppVersion));
    AppWindow window(title);

    // Until the application state supplies it, the language is the system's when it is supported.
    QString language = AppLocalizations::canonicalLanguage(QLocale::system().name());
    SimpleLocaleSource locale(language.isEmpty() ? QStringLiteral("en") : language);

    auto* root = new RootView(locale, title);
    window.setCentralWidget(root);
    root->navigator()->reset(new StartScreen(locale, title));

    // Shown once the event loop runs, then given the focus.
    QTimer::singleShot(0, &window, [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    });
    return app.exec();
}
