#pragma once
// The account dialog: the signed-in account's login, password and token, each with a copy
// button and, for the secret two, a Show/Hide button; the language switch and the PRO mode
// switch, which asks for the access code before it turns on. It follows the state: the
// switches always show Data's language and PRO mode, and the dialog re-texts itself at once
// when the language changes. Secret values are hidden every time the dialog opens.
//
// Object names: "credentialsForm", its picture panel "credentialsSidePanel", "credentialsTitle",
// "credentialsCloseButton"; the rows "loginRow", "passwordRow", "tokenRow", each with
// "credentialValue", "credentialRevealButton" (secret rows only) and "credentialCopyButton";
// "localeSwitch" and "proModeSwitch".

#include "kit/Screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;

namespace morvel {

class Data;
class GlyphButton;
class ToggleSwitch;

namespace credentials {

// A secret value as it is shown while hidden: one "•" per character.
QString masked(const QString& value);

class CredentialRow;

}  // namespace credentials

class CredentialsForm : public Screen {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 380;
    static constexpr int kSidePanelWidth = 280;

    explicit CredentialsForm(Data& data, QWidget* parent = nullptr);

    // The PRO mode switch's action: off at once; on only after the access code.
    QCoro::Task<> handleProModeToggle(bool on);

    QSize sizeHint() const override { return {kWidth, kHeight}; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> askProCode();

    Data& data;
    QLabel* sidePanel;
    QLabel* title;
    GlyphButton* close;
    credentials::CredentialRow* loginRow;
    credentials::CredentialRow* passwordRow;
    credentials::CredentialRow* tokenRow;
    QLabel* ukrainian;
    QLabel* english;
    ToggleSwitch* localeSwitch;
    QLabel* defaultMode;
    QLabel* proMode;
    ToggleSwitch* proSwitch;
};

// Opens the dialog over the screen; a click outside it or its close button closes it.
// Completes when it has closed.
QCoro::Task<> showCredentialsForm(QWidget* screen, Data& data);

}  // namespace morvel
