#pragma once
// The login page: one card in the middle of the window with three views (sign-in with the saved
// accounts offered as suggestions, registration, password recovery), and a small toolbar that
// switches the language and starts offline work. A sign-in, a registration the server confirmed
// or offline work replaces the page by the dashboard.
//
// Object names: the card "loginCard", its picture "loginPicture", the view panel "authViewPanel"
// with the views "loginView", "registerView", "recoveryView"; the toolbar "loginToolbar" with
// "offlineModeButton" and "changeLanguageButton". Sign-in: "loginAccountField" (line edit
// "loginAccountInput", arrow "savedAccountsButton"), "loginPasswordField" (line edit
// "loginPasswordInput"), "logInButton", "rememberMeCheck", "showRegisterButton",
// "showRecoveryButton". Registration: "registerLoginField", "registerPasswordField",
// "registerEmailField" (line edits "...Input"), "registerButton", "registerBackButton". Recovery:
// "recoveryEmailField" (line edit "recoveryEmailInput"), "recoveryButton", "recoveryBackButton".
// The suggestion list "savedAccountsList": rows "savedAccountRow" (property "username"), each
// with "savedAccountName" and "savedAccountDelete"; "noSavedAccountsLabel" when none matches.

#include "LoginRules.h"
#include "kit/Screen.h"
#include "state/TextController.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace morvel {

class Data;
class GlyphButton;
class LabelButton;
class StartInputText;

namespace login {
class AccountField;
class AuthViewPanel;
class LoginCard;
class SuggestionList;
}  // namespace login

// The toolbar at the top right of every view: offline work and the language switch.
class LoginToolbar : public QWidget {
    Q_OBJECT
public:
    LoginToolbar(std::function<void()> offlineMode, std::function<void()> changeLanguage, QWidget* parent = nullptr);
    void retext();

private:
    GlyphButton* offline;
    GlyphButton* language;
};

class LoginPage : public Screen {
    Q_OBJECT
public:
    LoginPage(Data& data, AuthView initialView = AuthView::login, QWidget* parent = nullptr);
    ~LoginPage() override;

    AuthView initialView() const { return _initialView; }
    AuthView currentView() const { return _currentView; }
    bool isWide() const;
    bool rememberMe() const { return _rememberMe; }
    bool suggestionsWanted() const { return _suggestionsWanted; }
    // Whether the suggestion list is on screen.
    bool suggestionsShown() const;
    const QList<SavedAccount>& savedAccounts() const { return _accounts; }

    // The three actions. Each runs to its end; an exception is logged and shown as the general error.
    QCoro::Task<> login();
    QCoro::Task<> registerAccount();
    QCoro::Task<> recovery();
    // Shows another view (animated); the view on screen again does nothing.
    void switchView(AuthView view);

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> signIn();
    QCoro::Task<> registerSteps();
    QCoro::Task<> recoverySteps();
    QCoro::Task<> loadAccounts();
    QCoro::Task<> deleteAccount(SavedAccount account);
    void selectAccount(const SavedAccount& account);
    void offlineMode();
    void changeLanguage();
    void openDashboard();
    // Brings the suggestion list up to date after the next frame (requests are merged).
    void scheduleSuggestions();
    void updateSuggestions();
    void placeSuggestions();
    void closeSuggestions();
    void pressedAt(QWidget* target);
    void showInfo(const QString& message);

    QWidget* buildLoginView();
    QWidget* buildRegisterView();
    QWidget* buildRecoveryView();

    Data& data;
    AuthView _initialView;
    AuthView _currentView = AuthView::login;
    AuthView _previousView = AuthView::login;
    bool _rememberMe = false;
    bool _suggestionsWanted = false;
    bool _suggestionsScheduled = false;
    bool _opened = false;
    QList<SavedAccount> _accounts;

    TextController userName, password, registerLogin, registerPassword, registerEmail, recoveryEmail;

    login::LoginCard* card;
    QLabel* picture;
    login::AuthViewPanel* panel;
    LoginToolbar* toolbar;
    QWidget* loginView;
    QWidget* registerView;
    QWidget* recoveryView;
    QLabel* loginHeading;
    login::AccountField* accountField;
    StartInputText* passwordField;
    LabelButton* logInButton;
    QCheckBox* rememberCheck;
    LabelButton* showRegister;
    LabelButton* showRecovery;
    QLabel* registerHeading;
    StartInputText* registerLoginField;
    StartInputText* registerPasswordField;
    StartInputText* registerEmailField;
    LabelButton* registerButton;
    LabelButton* registerBack;
    QLabel* recoveryHeading;
    StartInputText* recoveryEmailField;
    LabelButton* recoveryButton;
    LabelButton* recoveryBack;
    QPointer<login::SuggestionList> suggestions;
};

}  // namespace morvel
