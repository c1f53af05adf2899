#pragma once
// Binds the application state to the window: the UI language the root view follows, and what
// the state asks of the screens (whether a screen is still there, the password dialog, the
// management screen, the catalogue's texts).

#include "state/Data.h"
#include "state/DataUi.h"
#include "kit/LocaleSource.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace morvel {

// The root view follows Data.locale; every notification of Data is passed on, and the root view
// acts only on a real change of language.
class DataLocaleSource : public LocaleSource {
    Q_OBJECT
public:
    explicit DataLocaleSource(Data& data, QObject* parent = nullptr);
    QString locale() const override { return data.locale; }

private:
    Data& data;
};

class ShellDataUi final : public DataUi {
public:
    // How long the management screen takes to come in.
    static constexpr int kManagementPushMs = 400;

    // With the state, the device password dialog (PasswordDialog.h) opens for locked ports.
    explicit ShellDataUi(Data* data = nullptr);

    // The password dialog (set from the state given at construction; a test may replace it) and
    // the management screen, supplied once it exists.
    std::function<void(QObject* screen, const QString& port, Command command)> alertDialog;
    std::function<void(QObject* screen)> managementScreen;

    bool isShown(QObject* screen) const override;
    void showAlertDialog(QObject* screen, const QString& portName, Command command) override;
    void openManagementScreen(QObject* screen) override;
    // The catalogue text of a key in the current language; an unknown key stands as it is.
    QString text(const QString& messageKey) const override;
};

}  // namespace morvel
