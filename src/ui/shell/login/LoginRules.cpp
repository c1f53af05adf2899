/*
 * Implements the login page's rules as stateless free functions: the width test, filtering and
 * picking saved accounts, form checks, mapping server replies to texts, and the values of each
 * animation frame. Account lookups compare lower-cased names, and accountForEnter is built from
 * matchingAccounts and selectedAccount. transitionFrame depends only on its arguments, so the
 * caller can ask for a frame at any elapsed time.
 */
#include "LoginRules.h"

#include <QEasingCurve>
#include <QRegularExpression>

#include <algorithm>

namespace morvel::login {

namespace {

bool sameName(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

}  // namespace

bool isWide(int windowWidth) { return windowWidth >= kWideWindowWidth; }

QSize cardSize(int windowWidth) { return {isWide(windowWidth) ? kWideCardWidth : kPanelWidth, kCardHeight}; }

QList<SavedAccount> matchingAccounts(const QList<SavedAccount>& accounts, const QString& typed) {
    const QString query = typed.trimmed().toLower();
    // A blank or whitespace-only text returns the list unchanged, so every saved account is
    // offered.
    if (query.isEmpty()) return accounts;
    QList<SavedAccount> out;
    for (const SavedAccount& account : accounts)
        if (account.username.toLower().contains(query)) out.append(account);
    return out;
}

std::optional<SavedAccount> selectedAccount(const QList<SavedAccount>& accounts,
                                            const std::optional<QString>& selectedName) {
    if (!selectedName) return std::nullopt;
    const auto it = std::find_if(accounts.begin(), accounts.end(),
                                 [&](const SavedAccount& a) { return sameName(a.username, *selectedName); });
    if (it == accounts.end()) return std::nullopt;
    return *it;
}

std::optional<SavedAccount> accountForEnter(const QList<SavedAccount>& accounts, const QString& typed) {
    const QString name = typed.trimmed();
    // The trimmed text becomes the selected name, so "  bob " selects a saved "Bob".
    if (name.isEmpty() || matchingAccounts(accounts, typed).isEmpty()) return std::nullopt;
    return selectedAccount(accounts, name);
}

bool validateEmail(const QString& email) {
    if (email.isEmpty()) return false;
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,253}[a-zA-Z0-9])?"
                       "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,253}[a-zA-Z0-9])?)*")));
    return pattern.match(email).hasMatch();
}

bool registrationInputValid(const QString& login, const QString& password, const QString& email) {
    return !login.isEmpty() && !password.isEmpty() && email.contains(QLatin1Char('@')) && validateEmail(email);
}

bool recoveryEmailPlausible(const QString& email) { return email.contains(QLatin1Char('@')) && email.size() > 5; }

bool isSignInToken(const QString& result) { return !result.isEmpty() && result != QLatin1String("DENY"); }

std::optional<QString> signInErrorText(const QString& result, const AppLocalizations& t) {
    if (isSignInToken(result)) return std::nullopt;
    // An empty reply means invalid credentials, and "DENY" gets the general error.
    return result.isEmpty() ? t.invalidCredentials() : t.errorTryAgain();
}

std::optional<QString> registrationErrorText(const Data::RegisterResult& result, const AppLocalizations& t) {
    using Outcome = Data::RegisterResult::Outcome;
    switch (result.outcome) {
    case Outcome::Registered:
        return std::nullopt;
    case Outcome::Refused:
        // Other refusal texts leave the switch through break and get the general error.
        if (result.result == QLatin1String("USER EXIST")) return t.userExists();
        if (result.result == QLatin1String("PARAMS ERROR")) return t.invalidRegistrationParams();
        break;
    case Outcome::Failed:
        break;
    }
    return t.errorTryAgain();
}

// Equal views count as forward, and registration to login goes back.
bool isForward(AuthView from, AuthView to) { return static_cast<int>(to) >= static_cast<int>(from); }

ViewTransitionFrame transitionFrame(bool forward, int elapsedMs, int panelWidth) {
    // Each progress is clamped to 0..1, so a negative time gives the first frame and anything past
    // 320 ms gives the final one.
    const double in = std::clamp(elapsedMs / double(kIncomingMs), 0.0, 1.0);
    const double out = std::clamp(elapsedMs / double(kOutgoingMs), 0.0, 1.0);
    static const QEasingCurve enter(QEasingCurve::OutCubic);
    static const QEasingCurve leave(QEasingCurve::InCubic);
    const double e = enter.valueForProgress(in);
    const double l = leave.valueForProgress(out);
    const double sign = forward ? 1.0 : -1.0;
    ViewTransitionFrame f;
    f.incomingOpacity = e;
    f.incomingScale = kIncomingScale + (1.0 - kIncomingScale) * e;
    // At e = 0 in a 449-wide panel, the scale is 0.985 and the offset is ±35.9 px. At e = 1 they
    // are 1 and 0.
    f.incomingOffset = sign * kIncomingSlide * panelWidth * (1.0 - e);
    f.outgoingOpacity = 1.0 - l;
    // This moves opposite to the incoming view's sign. Going forward at l = 1, 449 × 0.04 gives
    // −17.96 px.
    f.outgoingOffset = -sign * kOutgoingSlide * panelWidth * l;
    return f;
}

}  // namespace morvel::login
