#pragma once
// What the login page decides, apart from its widgets: the card's width rule, the saved-account
// suggestions, the checks of the forms, the texts of the sign-in, registration and recovery
// results, and the frames of the animated view change.

#include "kit/AppLocalizations.h"
#include "state/Data.h"
#include "model/UserInfo.h"

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace morvel {

// The views of the login card, in the order that gives a view change its direction.
enum class AuthView { login = 0, registration = 1, recovery = 2 };

namespace login {

inline constexpr int kWideWindowWidth = 1230;
inline constexpr int kCardHeight = 476;
inline constexpr int kWideCardWidth = 900;
inline constexpr int kPanelWidth = 449;
inline constexpr int kPictureWidth = 451;

// The card shows the picture beside the views when the window is at least 1230 wide.
bool isWide(int windowWidth);
// The card's size in a window of that width: wide with the picture, else the views' panel alone.
QSize cardSize(int windowWidth);

// The saved accounts offered for the account field's text: all of them for a blank text,
// otherwise those whose user name contains the trimmed text, ignoring letter case; in list order.
QList<SavedAccount> matchingAccounts(const QList<SavedAccount>& accounts, const QString& typed);

// The account chosen for automatic sign-in: the first whose user name equals the selected name,
// ignoring letter case; none without a selected name or such an account.
std::optional<SavedAccount> selectedAccount(const QList<SavedAccount>& accounts,
                                            const std::optional<QString>& selectedName);

// Enter in the account field selects the saved account whose user name is the trimmed text
// (ignoring letter case), when the suggestions offer any; otherwise none.
std::optional<SavedAccount> accountForEnter(const QList<SavedAccount>& accounts, const QString& typed);

// A whole e-mail address: local part, "@" and dot-separated labels of letters, digits and
// inner dashes. False for an empty text.
bool validateEmail(const QString& email);
// The registration form may be sent: login and password not empty, the e-mail a valid address.
bool registrationInputValid(const QString& login, const QString& password, const QString& email);
// The recovery field's own mark: an e-mail must contain "@" and be longer than 5 characters.
bool recoveryEmailPlausible(const QString& email);

// The sign-in result: a token (anything but "" and "DENY") signs in.
bool isSignInToken(const QString& result);
// The error text of a sign-in result that is not a token; none for a token.
std::optional<QString> signInErrorText(const QString& result, const AppLocalizations& t);
// The error text of a registration; none when the server registered the account. The two
// refusals the server names get their own texts; any other refusal and any failure get the
// general error.
std::optional<QString> registrationErrorText(const Data::RegisterResult& result, const AppLocalizations& t);

// A view change goes forward when the new view's index is not lower than the previous one's.
bool isForward(AuthView from, AuthView to);

inline constexpr int kIncomingMs = 320;
inline constexpr int kOutgoingMs = 240;
inline constexpr double kIncomingSlide = 0.08;
inline constexpr double kOutgoingSlide = 0.04;
inline constexpr double kIncomingScale = 0.985;

// How the two views stand at one moment of a view change.
struct ViewTransitionFrame {
    double incomingOpacity = 1;
    double incomingScale = 1;
    double incomingOffset = 0;  // horizontal, in pixels from its place
    double outgoingOpacity = 0;
    double outgoingOffset = 0;
};
// The frame `elapsedMs` after the change began, in a panel `panelWidth` wide: the new view fades
// in, grows from 98.5 % and slides in from 8 % of the width (from the right going forward, from
// the left going back) in 320 ms; the old one fades out while it slides 4 % of the width away
// (to the left going forward, to the right going back) in 240 ms.
ViewTransitionFrame transitionFrame(bool forward, int elapsedMs, int panelWidth);

}  // namespace login
}  // namespace morvel
