// What the login page decides without its widgets: the wide-card rule, the saved-account
// suggestions and the account chosen by Enter, the e-mail and form checks, the result texts of
// sign-in and registration in both languages, and the frames of the view change.

#include "ui/kit/AppLocalizations.h"
#include "ui/shell/login/LoginRules.h"

#include <QTest>

using namespace morvel;

// These registrations let the enum, the view type and the optional string serve as QTest column
// types, so QTest::addColumn and QFETCH can carry them row by row.
Q_DECLARE_METATYPE(Data::RegisterResult::Outcome)
Q_DECLARE_METATYPE(AuthView)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Gives each account the password "pw-" plus its name, so "bob" gets "pw-bob", which lets a test
// confirm that the whole matching entry came back and not only its name.
QList<SavedAccount> accounts(const QStringList& names) {
    QList<SavedAccount> out;
    for (const QString& name : names) {
        SavedAccount a;
        a.username = name;
        a.password = QStringLiteral("pw-") + name;
        out.append(a);
    }
    return out;
}

// Keeps list order, so the comparisons that use it check the order of the results as well as which
// accounts they hold.
QStringList names(const QList<SavedAccount>& list) {
    QStringList out;
    for (const SavedAccount& a : list) out << a.username;
    return out;
}

// The names mix letter case and include "MALICE" and "alice2", which both contain "alice", so the
// case-blind part matching is exercised. The expected lists below follow this order.
const QStringList kSaved{QStringLiteral("Alice"), QStringLiteral("bob"), QStringLiteral("MALICE"),
                         QStringLiteral("alice2")};

}  // namespace

// Each slot ending in _data fills a table of named rows, and QTest runs the slot of the same name
// without _data once per row, reading that row through QFETCH.
class TestLoginRules : public QObject {
    Q_OBJECT
private slots:
    // Fixes the limit as inclusive: 1229 is still narrow and 1230 is already wide.
    void wideCard_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("narrow window") << 940 << false;
        QTest::newRow("one short") << 1229 << false;
        QTest::newRow("at the limit") << 1230 << true;
        QTest::newRow("default window") << 1280 << true;
    }
    void wideCard() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QCOMPARE(login::isWide(width), wide);
    }

    // The rows require that empty or all-blank input returns every account in list order.
    // Otherwise the input is trimmed at both ends and matched case-blind anywhere in the name,
    // while an inner blank stays part of the text, so "al ice" matches nothing.
    void suggestions_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty: all, in list order") << "" << kSaved;
        QTest::newRow("blanks: all") << "   " << kSaved;
        QTest::newRow("part of names, any case") << "ALI" << QStringList{"Alice", "MALICE", "alice2"};
        QTest::newRow("trimmed before matching") << "  bo " << QStringList{"bob"};
        QTest::newRow("inner blank kept") << "al ice" << QStringList{};
        QTest::newRow("nothing matches") << "zed" << QStringList{};
    }
    void suggestions() {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        // Rebuilds the saved list for every row, so no row can affect another.
        QCOMPARE(names(login::matchingAccounts(accounts(kSaved), typed)), expected);
    }

    // The rows require a whole-name match that ignores case: "alic" selects nothing even though it
    // is part of "Alice". When two saved names differ only in case, the earlier one in the list
    // wins, as with "Dan" before "DAN".
    void selectedAccount_data() {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<std::optional<QString>>("selected");
        QTest::addColumn<QString>("expected");  // "" for none
        QTest::newRow("no selected name") << kSaved << std::optional<QString>() << "";
        QTest::newRow("other letter case") << kSaved << std::optional<QString>("BOB") << "bob";
        QTest::newRow("not saved") << kSaved << std::optional<QString>("carol") << "";
        QTest::newRow("no part match") << kSaved << std::optional<QString>("alic") << "";
        QTest::newRow("first of two spellings") << QStringList{"Dan", "DAN"} << std::optional<QString>("dan") << "Dan";
    }
    void selectedAccount() {
        QFETCH(QStringList, saved);
        QFETCH(std::optional<QString>, selected);
        QFETCH(QString, expected);
        const std::optional<SavedAccount> got = login::selectedAccount(accounts(saved), selected);
        // An empty string can mean "none" here because no saved name in these rows is empty.
        QCOMPARE(got ? got->username : QString(), expected);
        // Checks that the password belongs to the same entry, for example "pw-bob" for the name
        // "bob".
        if (got) QCOMPARE(got->password, QStringLiteral("pw-") + expected);
    }

    // Enter takes the trimmed input and needs a whole-name match that ignores case. A part of a
    // name gets nothing, although the same input would still list that account as a suggestion.
    void enterInAccountField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");  // "" for nothing
        QTest::newRow("exact name, other case") << "ALICE"
                                                << "Alice";
        QTest::newRow("blanks around the name") << "  bob  "
                                                << "bob";
        QTest::newRow("only part of a name") << "alic"
                                             << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("not saved") << "carol"
                                   << "";
    }
    void enterInAccountField() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const std::optional<SavedAccount> got = login::accountForEnter(accounts(kSaved), typed);
        QCOMPARE(got ? got->username : QString(), expected);
        // An empty saved list gives no account for every row's input, including the rows that
        // match an account in kSaved.
        QVERIFY(!login::accountForEnter({}, typed));
    }

    // The rows require exactly one at sign, a non-empty local part and no blanks. Domain labels
    // must be non-empty and may not start or end with a dash, and the address may not end with a
    // dot. A line break is refused even at the very end, and a label of 63 characters is still
    // accepted.
    void email_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "user@example.com" << true;
        QTest::newRow("single label domain") << "a@b" << true;
        QTest::newRow("special local characters") << "o'neil+tag/x=y@mail.co" << true;
        QTest::newRow("dash inside a label") << "a@my-host.org" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no at sign") << "user.example.com" << false;
        QTest::newRow("two at signs") << "a@b@c" << false;
        QTest::newRow("empty local part") << "@example.com" << false;
        QTest::newRow("blank inside") << "us er@example.com" << false;
        QTest::newRow("label starts with a dash") << "a@-b.com" << false;
        QTest::newRow("label ends with a dash") << "a@b-.com" << false;
        QTest::newRow("empty label") << "a@b..com" << false;
        QTest::newRow("trailing dot") << "a@b.com." << false;
        // A pattern whose end anchor also matches just before a final line break would accept this
        // row, so the row guards against that.
        QTest::newRow("line break after the address") << "a@b.com\n" << false;
        QTest::newRow("second line") << "a@b.com\nc@d.com" << false;
        // The domain holds a non-ASCII letter, and the row requires that it be rejected.
        QTest::newRow("non-ASCII domain") << QString::fromUtf8("a@\xc3\xbc.de") << false;
        // Builds "a@", then 63 'x' characters, then ".com", to show that a label of this length is
        // accepted.
        QTest::newRow("label of 63 characters") << "a@" + QString(63, u'x') + ".com" << true;
    }
    void email() {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(login::validateEmail(email), valid);
    }

    // The rows require login and password only to be non-empty, so a single blank is enough. The
    // address rows are rejected for faults that the e-mail rows also reject.
    void registrationForm_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("complete") << "u"
                                  << "p"
                                  << "u@x.org" << true;
        QTest::newRow("blank login is not empty") << " "
                                                  << "p"
                                                  << "u@x.org" << true;
        QTest::newRow("empty login") << ""
                                     << "p"
                                     << "u@x.org" << false;
        QTest::newRow("empty password") << "u"
                                        << ""
                                        << "u@x.org" << false;
        QTest::newRow("address without at") << "u"
                                            << "p"
                                            << "ux.org" << false;
        QTest::newRow("address with a blank") << "u"
                                              << "p"
                                              << "u @x.org" << false;
    }
    void registrationForm() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(login::registrationInputValid(login, password, email), valid);
    }

    void recoveryMark_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("plausible");
        QTest::newRow("five characters") << "a@b.c" << false;
        QTest::newRow("six characters") << "ab@c.d" << true;
        QTest::newRow("no at sign") << "abcdefgh" << false;
        QTest::newRow("empty") << "" << false;
    }
    void recoveryMark() {
        QFETCH(QString, email);
        QFETCH(bool, plausible);
        QCOMPARE(login::recoveryEmailPlausible(email), plausible);
    }

    // Every non-empty result other than exactly "DENY" counts as a token and gets no error text.
    // "DENY" maps to errorTryAgain, and an empty result maps to invalidCredentials. The comparison
    // is case-sensitive, so "deny" is a token. Every row is repeated for "en" and "uk".
    void signInTexts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("key");  // "" for none
        for (const char* language : {"en", "uk"}) {
            QTest::addRow("%s token", language) << language << "a1b2"
                                                << "";
            QTest::addRow("%s DENY", language) << language << "DENY"
                                               << "errorTryAgain";
            QTest::addRow("%s empty", language) << language << ""
                                                << "invalidCredentials";
            QTest::addRow("%s deny in lower case is a token", language) << language << "deny"
                                                                        << "";
        }
    }
    void signInTexts() {
        QFETCH(QString, language);
        QFETCH(QString, result);
        QFETCH(QString, key);
        const AppLocalizations& t = AppLocalizations::forLanguage(language);
        const std::optional<QString> text = login::signInErrorText(result, t);
        // Links the two functions: a result has an error text exactly when it is not a sign-in
        // token.
        QCOMPARE(text.has_value(), !key.isEmpty());
        QCOMPARE(login::isSignInToken(result), key.isEmpty());
        // Compares the text with the language's own text for the key, so the test checks which
        // message is chosen, not its wording.
        if (text) QCOMPARE(*text, t.textByName(key));
    }

    // A registered outcome gives no text. A refusal maps only the exact strings "USER EXIST" and
    // "PARAMS ERROR" to their own messages. Any other refusal, including those strings in lower
    // case or an empty one, and every failure, gives errorTryAgain.
    void registrationTexts_data() {
        using Outcome = Data::RegisterResult::Outcome;
        QTest::addColumn<QString>("language");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("key");  // "" for none
        for (const char* language : {"en", "uk"}) {
            QTest::addRow("%s registered", language) << language << Outcome::Registered << "OK"
                                                     << "";
            QTest::addRow("%s user exists", language) << language << Outcome::Refused << "USER EXIST"
                                                      << "userExists";
            QTest::addRow("%s bad parameters", language) << language << Outcome::Refused << "PARAMS ERROR"
                                                         << "invalidRegistrationParams";
            QTest::addRow("%s another refusal", language) << language << Outcome::Refused << "BANNED"
                                                          << "errorTryAgain";
            QTest::addRow("%s refusal in other case", language) << language << Outcome::Refused << "user exist"
                                                                << "errorTryAgain";
            QTest::addRow("%s empty refusal", language) << language << Outcome::Refused << ""
                                                        << "errorTryAgain";
            QTest::addRow("%s failure", language) << language << Outcome::Failed << ""
                                                  << "errorTryAgain";
        }
    }
    void registrationTexts() {
        QFETCH(QString, language);
        QFETCH(Data::RegisterResult::Outcome, outcome);
        QFETCH(QString, result);
        QFETCH(QString, key);
        const AppLocalizations& t = AppLocalizations::forLanguage(language);
        // Only the outcome and the result string are set, since these are all the error text is
        // tested on.
        Data::RegisterResult r;
        r.outcome = outcome;
        r.result = result;
        const std::optional<QString> text = login::registrationErrorText(r, t);
        QCOMPARE(text.has_value(), !key.isEmpty());
        if (text) QCOMPARE(*text, t.textByName(key));
    }

    // Moving from login to either other view counts as forward, and moving back to login does not.
    // Moving to the same view also counts as forward.
    void direction_data() {
        QTest::addColumn<AuthView>("from");
        QTest::addColumn<AuthView>("to");
        QTest::addColumn<bool>("forward");
        QTest::newRow("login to registration") << AuthView::login << AuthView::registration << true;
        QTest::newRow("login to recovery") << AuthView::login << AuthView::recovery << true;
        QTest::newRow("registration back to login") << AuthView::registration << AuthView::login << false;
        QTest::newRow("recovery back to login") << AuthView::recovery << AuthView::login << false;
        QTest::newRow("same index") << AuthView::recovery << AuthView::recovery << true;
    }
    void direction() {
        QFETCH(AuthView, from);
        QFETCH(AuthView, to);
        QFETCH(bool, forward);
        QCOMPARE(login::isForward(from, to), forward);
    }

    // Offsets in a 400 wide panel: the new view comes from 32 to the right going forward (the
    // left going back); the old one goes 16 to the left going forward (the right going back).
    // NaN: not checked at that moment.
    void transitionFrames_data() {
        // A NaN cell marks a value that is not checked at that moment; the check lambda below
        // skips it.
        const double any = qQNaN();
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("inOpacity");
        QTest::addColumn<double>("inScale");
        QTest::addColumn<double>("inOffset");
        QTest::addColumn<double>("outOpacity");
        QTest::addColumn<double>("outOffset");
        QTest::newRow("forward start") << true << 0 << 0.0 << 0.985 << 32.0 << 1.0 << 0.0;
        // At 240 ms the old view is already fully faded and shifted, while the new one is still
        // moving, so the new view's values are left unchecked.
        QTest::newRow("forward, old view gone") << true << 240 << any << any << any << 0.0 << -16.0;
        QTest::newRow("forward end") << true << 320 << 1.0 << 1.0 << 0.0 << 0.0 << -16.0;
        QTest::newRow("back start") << false << 0 << 0.0 << 0.985 << -32.0 << 1.0 << 0.0;
        QTest::newRow("back, old view gone") << false << 240 << any << any << any << 0.0 << 16.0;
        QTest::newRow("back end") << false << 320 << 1.0 << 1.0 << 0.0 << 0.0 << 16.0;
        // Times past the end and before the start give the end frame and the start frame
        // unchanged, so the function clamps the time instead of extrapolating.
        QTest::newRow("past the end") << true << 5000 << 1.0 << 1.0 << 0.0 << 0.0 << -16.0;
        QTest::newRow("before the start") << true << -10 << 0.0 << 0.985 << 32.0 << 1.0 << 0.0;
    }
    void transitionFrames() {
        QFETCH(bool, forward);
        QFETCH(int, ms);
        QFETCH(double, inOpacity);
        QFETCH(double, inScale);
        QFETCH(double, inOffset);
        QFETCH(double, outOpacity);
        QFETCH(double, outOffset);
        // Every row uses a panel 400 wide, which the offsets in the table assume.
        const login::ViewTransitionFrame f = login::transitionFrame(forward, ms, 400);
        // Returns true for an unchecked NaN target or a value within 1e-9 of it. Otherwise it logs
        // which field was wrong with both values before QVERIFY fails, since QVERIFY alone would
        // not show the numbers.
        const auto check = [](const char* what, double got, double want) {
            if (qIsNaN(want)) return true;
            if (std::abs(got - want) < 1e-9) return true;
            qWarning("%s: %g, expected %g", what, got, want);
            return false;
        };
        QVERIFY(check("incoming opacity", f.incomingOpacity, inOpacity));
        QVERIFY(check("incoming scale", f.incomingScale, inScale));
        QVERIFY(check("incoming offset", f.incomingOffset, inOffset));
        QVERIFY(check("outgoing opacity", f.outgoingOpacity, outOpacity));
        QVERIFY(check("outgoing offset", f.outgoingOffset, outOffset));
    }

    // Between its ends the new view only grows, brightens and closes in on its place.
    void transitionIsMonotonic() {
        // Steps in 10 ms increments up to kIncomingMs in both directions and compares each frame
        // with the one before it. A panel width other than 400 is used here.
        for (const bool forward : {true, false}) {
            login::ViewTransitionFrame last = login::transitionFrame(forward, 0, 449);
            for (int ms = 10; ms <= login::kIncomingMs; ms += 10) {
                const login::ViewTransitionFrame f = login::transitionFrame(forward, ms, 449);
                QVERIFY(f.incomingOpacity >= last.incomingOpacity);
                QVERIFY(f.incomingScale >= last.incomingScale);
                // Compares the offsets as absolute values because their sign depends on the
                // direction; only the distance to the resting place has to shrink.
                QVERIFY(std::abs(f.incomingOffset) <= std::abs(last.incomingOffset));
                // The old view's opacity may only fall over the same steps.
                QVERIFY(f.outgoingOpacity <= last.outgoingOpacity);
                last = f;
            }
        }
    }
};

// Runs the tests with a console application object and no GUI. The moc include that follows is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestLoginRules)
#include "tst_loginrules.moc"
