#pragma once
// The root view of the application: the main window's content. It holds the layers (screens,
// dialogs, loading overlay, toasts) and the navigator, installs the message catalogue and Qt's
// own texts of the standard controls for the language of its locale source, and re-texts every
// screen of the window at once when that language changes. It installs the window feedback (the
// overlay and the toasts) for the state and the screens.

#include <QString>
#include <QWidget>

class QTranslator;

namespace morvel {

class LayerHost;
class LocaleSource;
class Navigator;

class RootView : public QWidget {
    Q_OBJECT
public:
    RootView(LocaleSource& locale, const QString& windowTitle, QWidget* parent = nullptr);
    ~RootView() override;

    LayerHost* layers() const { return host; }
    Navigator* navigator() const { return nav; }
    const QString& title() const { return titleText; }
    // The language whose texts are shown ("en" or "uk").
    const QString& language() const { return applied; }

    // Refreshes every screen of the window at once.
    void retextAll();

signals:
    void languageApplied(const QString& language);

private:
    void applyLanguage();
    void installQtTranslations(const QString& language);

    LocaleSource& locale;
    QString titleText;
    QString applied;
    LayerHost* host;
    Navigator* nav;
    QTranslator* qtTranslator = nullptr;
};

}  // namespace morvel
