/*
 * Builds the window's root content around a layer host and its navigator, and keeps every text in
 * the locale source's language. Each locale change runs applyLanguage: it turns the locale into a
 * canonical code, stops when that code is already applied, and otherwise installs the message
 * catalogue, the default QLocale and Qt's translator before re-texting the screens. The Qt
 * translator belongs to this view; a new language removes and deletes the old one, and the
 * destructor removes it from the application.
 */
#include "RootView.h"

#include "AppLocalizations.h"
#include "LayerHost.h"
#include "LocaleSource.h"
#include "model/Log.h"
#include "Navigator.h"
#include "Screen.h"
#include "WindowFeedback.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>

namespace morvel {

RootView::RootView(LocaleSource& locale, const QString& windowTitle, QWidget* parent)
    : QWidget(parent), locale(locale), titleText(windowTitle), host(new LayerHost(this)),
      nav(new Navigator(host->screenStack(), host)) {
    setObjectName(QStringLiteral("rootView"));
    WindowFeedback::install();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host);
    connect(&locale, &LocaleSource::localeChanged, this, &RootView::applyLanguage);
    applyLanguage();
}

RootView::~RootView() {
    if (qtTranslator) QCoreApplication::removeTranslator(qtTranslator);
}

void RootView::applyLanguage() {
    QString code = AppLocalizations::canonicalLanguage(locale.locale());
    // A locale without a known language falls back to English, so applied is never empty after the
    // constructor.
    if (code.isEmpty()) code = QStringLiteral("en");
    // The first call always passes, since applied starts empty.
    if (code == applied) return;
    applied = code;
    AppLocalizations::install(code);
    QLocale::setDefault(QLocale(code));
    installQtTranslations(code);
    retextAll();
    emit languageApplied(code);
}

void RootView::installQtTranslations(const QString& language) {
    if (qtTranslator) {
        QCoreApplication::removeTranslator(qtTranslator);
        delete qtTranslator;
        qtTranslator = nullptr;
    }
    if (language == u"en") return;
    auto* translator = new QTranslator(this);
    const QString name = QStringLiteral("qtbase_") + language;
    // The resource folder is tried before the translations installed with Qt.
    if (translator->load(name, QStringLiteral(":/kit")) ||
        translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        qtTranslator = translator;
    } else {
        log(QStringLiteral("Qt's own texts in %1 could not be loaded").arg(language));
        delete translator;
    }
}

void RootView::retextAll() {
    // Screens are found from the top-level window, so every screen in the window is re-texted.
    QWidget* top = window();
    for (Screen* screen : top->findChildren<Screen*>()) screen->refreshNow();
}

}  // namespace morvel
