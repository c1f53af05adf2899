// Sign-in, registration and password recovery at the account server; offline work; the saved
// accounts, automatic sign-in and PRO mode in the per-user preferences.

#include "Data.h"

#include "BuildSettings.h"
#include "model/Json.h"
#include "model/Log.h"
#include "model/ReplyBody.h"
#include "model/ReplyDeadline.h"
#include "model/ReplySizeLimit.h"
#include "platform/SecretProtection.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <crypt.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace morvel {

namespace {

const QString kSavedAccounts = QStringLiteral("savedAccounts");
const QString kSelectedAccount = QStringLiteral("selectedAccountUsername");
const QString kUseAutoLogin = QStringLiteral("useAutoLogin");
const QString kProMode = QStringLiteral("proMode");
const QString kLegacyUsername = QStringLiteral("username");
const QString kLegacyPassword = QStringLiteral("password");

struct AccountError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A bcrypt hash ("$2a$", cost 10, a fresh 16-byte salt from the system's random source) of the
// action's pass phrase; none when hashing fails.
std::optional<QByteArray> bcryptSecret(QByteArray phrase) {
    // The salt buffer is sized by crypt's own output constant, and a null return from
    // crypt_gensalt_rn means no salt was made, so no secret is produced.
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2a$", 10, nullptr, 0, salt, sizeof salt)) return std::nullopt;
    // crypt_data is large, so it is kept on the heap. It is zeroed before use so crypt_rn starts
    // from a cleared state, and zeroed again afterwards so no hashing state stays behind in the
    // freed memory.
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* out = crypt_rn(phrase.constData(), salt, data.get(), static_cast<int>(sizeof(crypt_data)));
    std::optional<QByteArray> secret;
    // crypt_rn reports failure either as a null pointer or as output starting with '*'. Either
    // case leaves the optional empty.
    if (out && out[0] != '*') secret = QByteArray(out);
    std::memset(data.get(), 0, sizeof(crypt_data));
    return secret;
}

// The result of one post. Answered carries the body, TimedOut carries nothing, and Failed carries
// the cause in error. The default kind is Failed, so any early return reports failure unless the
// kind is set.
struct AccountReply {
    enum class Kind { Answered, TimedOut, Failed };
    Kind kind = Kind::Failed;
    QByteArray body;
    QString error;
};

// Surrounding spaces and any number of trailing slashes are dropped before "/api.php" is added. A
// base ending in "acct//" therefore gives "acct/api.php", never a double slash.
QUrl accountUrl(const QString& base) {
    QString text = base.trimmed();
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return QUrl(text + QStringLiteral("/api.php"));
}

// One form post to the account server's "/api.php", bounded by 10 seconds.
// fields: the action's fields in order, without "secret", which is appended here.
QCoro::Task<AccountReply> postAccountForm(AuthHttpClient& client, QUrl url, QList<QPair<QString, QString>> fields,
                                          QByteArray phrase, std::chrono::milliseconds second) {
    AccountReply result;
    // bcrypt at cost 10 takes noticeable time, so it runs on the thread pool and this coroutine
    // only waits for it. A failed hash ends the post before the network is touched.
    const std::optional<QByteArray> secret = co_await QtConcurrent::run(&bcryptSecret, phrase);
    if (!secret) {
        result.error = QStringLiteral("the request secret could not be made");
        co_return result;
    }
    // "secret" is always the last field, after the action's own fields in their given order.
    fields.append({QStringLiteral("secret"), QString::fromLatin1(*secret)});

    if (!url.isValid()) {
        result.error = QStringLiteral("invalid account server address");
        co_return result;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    request.setTransferTimeout(0);  // the deadline below bounds the whole request
    // A redirect would carry the user name, password and secret to another address: none is
    // followed, and a redirect is no answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The QPointer becomes null if the reply is deleted elsewhere, which the check after the wait
    // relies on. The guard releases the reply on every return path.
    QPointer<QNetworkReply> reply = client.post(request, encodeForm(fields));
    const auto release = qScopeGuard([&reply] {
        if (reply) reply->deleteLater();
    });

    // The whole exchange gets ten times the given second: with _accountSecond at 1000 ms, the
    // deadline is 10 000 ms. The size limit and the body collector share the same byte bound.
    ReplyDeadline deadline(reply.data(), second * 10);
    ReplySizeLimit sizeLimit(reply.data(), kAccountServerReplyLimit);
    ReplyBody body(reply.data(), kAccountServerReplyLimit);

    // Resumes when the reply finishes, whether it completed, was aborted by the deadline or the
    // size limit, or failed.
    co_await reply.data();
    // Stopped at once, so it cannot fire on a reply that has already finished.
    deadline.stop();

    if (!reply) {
        result.error = QStringLiteral("the request was dropped");
        co_return result;
    }
    // Checked before the deadline, so an oversized reply is reported as a failure naming the
    // limit, not as a timeout.
    if (sizeLimit.exceeded()) {
        result.error = QStringLiteral("the reply is larger than %1 bytes").arg(sizeLimit.maxBytes());
        co_return result;
    }
    if (deadline.passed(*reply)) {
        result.kind = AccountReply::Kind::TimedOut;
        co_return result;
    }
    // Qt numbers its connection-level errors below ProxyConnectionRefusedError, and only those
    // count as no answer. HTTP error statuses such as 500 pass this check, and their body is
    // parsed like any other.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status, or a connection that broke after the status line (a body cut short): no answer.
    if (!status.isValid() ||
        (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ProxyConnectionRefusedError)) {
        result.error = redactUrls(reply->errorString(), url);
        co_return result;
    }
    // Because the request uses the manual redirect policy, a 3xx reply arrives here; it ends as
    // Failed, with its status code in the text.
    if (status.toInt() >= 300 && status.toInt() < 400) {
        result.error =
            QStringLiteral("the account server answered with a redirect (%1), not followed").arg(status.toInt());
        co_return result;
    }
    result.kind = AccountReply::Kind::Answered;
    // The body is taken only for a reply that counts as answered; the collector has gathered it
    // within the byte bound.
    result.body = co_await body.take();
    co_return result;
}

// The text form of a member ("" when absent).
QString member(const Json& obj, const char* key) {
    // A missing key gives a null QString; a present member of any JSON type is turned into text.
    const auto it = obj.find(key);
    return it == obj.end() ? QString() : json::anyToText(*it);
}

// Names match regardless of case: "Alice" and "ALICE" are the same account when saving, removing
// or choosing one.
bool sameName(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

// The saved accounts as stored (legacy plain passwords taken as they stand); *hadPlain tells whether
// any stored entry held its password in plain form.
QList<SavedAccount> readStoredAccounts(QSettings& prefs, const SecretCodec& codec, bool* hadPlain) {
    QList<SavedAccount> accounts;
    const QString text = prefs.value(kSavedAccounts).toString();
    // Blank stored text means no accounts. A parse error or a non-array document goes to the
    // caller.
    if (text.trimmed().isEmpty()) return accounts;
    const Json doc = json::parse(text);
    json::requireArray(doc, "saved accounts");
    for (const Json& entry : doc) {
        if (!entry.is_object()) continue;
        SavedAccount account = SavedAccount::fromJson(entry, codec);
        // Non-object entries and entries without a name or password are skipped silently.
        if (account.username.trimmed().isEmpty() || account.password.isEmpty()) continue;
        const auto it = entry.find("password");
        if (hadPlain && it != entry.end()) {
            const QString stored = json::anyToText(*it);
            // A stored password counts as plain when it is non-empty and the codec cannot
            // unprotect it, or has no unprotect function at all. One such entry sets the flag for
            // the whole list.
            if (!stored.isEmpty() && !(codec.unprotect && codec.unprotect(stored))) *hadPlain = true;
        }
        accounts.append(std::move(account));
    }
    // Sorted newest first by updatedAt. The sort is stable, so equal times keep their stored
    // order. The fallback in autoLogin and the epoch date given by the migration rely on this
    // order.
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const SavedAccount& a, const SavedAccount& b) { return a.updatedAt > b.updatedAt; });
    return accounts;
}

// Writes the list with every password protected; writes nothing and throws when a password
// cannot be protected.
void writeStoredAccounts(QSettings& prefs, const SecretCodec& codec, const QList<SavedAccount>& accounts) {
    Json list = Json::array();
    for (const SavedAccount& account : accounts) {
        // Uses the same filter as the read, so incomplete entries disappear at the next write.
        if (account.username.trimmed().isEmpty() || account.password.isEmpty()) continue;
        // Every password is checked before the single setValue, so a failure leaves the stored
        // list as it was.
        if (!codec.protect || !codec.protect(account.password))
            throw AccountError("the password cannot be protected for storage");
        list.push_back(account.toJson(codec));
    }
    // This only sets the value; callers use syncOrThrow to learn whether the write reached
    // storage.
    prefs.setValue(kSavedAccounts, QString::fromUtf8(json::dump(list)));
}

void syncOrThrow(QSettings& prefs) {
    prefs.sync();
    // A failed sync becomes a throw, so callers can log it and report false.
    if (prefs.status() != QSettings::NoError) throw AccountError("the preferences cannot be written");
}

// Moves the older single remembered account ("username", "password", its password in the clear)
// into the saved accounts and removes the old keys. With saved accounts already present, the old
// account joins them (as the least recently used) unless one of that name is saved.
void migrateLegacyCredentials(QSettings& prefs, const SecretCodec& codec) {
    // Runs only while both old keys exist. A successful run removes them, so later calls return at
    // once.
    if (!prefs.contains(kLegacyUsername) || !prefs.contains(kLegacyPassword)) return;
    const QString user = prefs.value(kLegacyUsername).toString();
    const QString password = prefs.value(kLegacyPassword).toString();
    QList<SavedAccount> saved;
    bool storedListReadable = true;
    try {
        saved = readStoredAccounts(prefs, codec, nullptr);
    } catch (...) {
        storedListReadable = false;
    }
    // listEmpty has to be known before the old account is appended, because it decides the
    // account's date and whether it becomes the selection.
    const bool listEmpty = storedListReadable && saved.isEmpty();
    // When the list is unreadable nothing changes, and the old keys stay, so a later call tries
    // again.
    if (!storedListReadable) return;  // leave both stores as they are; the read reports the error
    // An old account with a blank name or an empty password is dropped; only its keys are removed.
    if (!user.trimmed().isEmpty() && !password.isEmpty()) {
        const bool known =
            std::any_of(saved.begin(), saved.end(), [&](const SavedAccount& a) { return sameName(a.username, user); });
        if (!known) {
            SavedAccount account;
            account.username = user;
            account.password = password;
            account.updatedAt =
                listEmpty ? QDateTime::currentDateTime() : QDateTime::fromMSecsSinceEpoch(0).toLocalTime();
            saved.append(account);
        }
        // The list is written even when the name was already saved, so every password in it is
        // stored protected.
        writeStoredAccounts(prefs, codec, saved);
        if (listEmpty) prefs.setValue(kSelectedAccount, user);
    }
    prefs.remove(kLegacyUsername);
    prefs.remove(kLegacyPassword);
    // A failed sync throws to the caller; getSavedAccounts then returns an empty list.
    syncOrThrow(prefs);
}

}  // namespace

// Every member is read as text and is empty when absent. A body that is not a JSON object throws.
AccountAnswer readAccountReply(const QByteArray& body) {
    const Json doc = json::parse(body);
    if (!doc.is_object()) throw AccountError("the reply is not a JSON object");
    return {member(doc, "RESULT"), member(doc, "morvel_access"), member(doc, "TOKEN"), member(doc, "jwt")};
}

// The codec is built on first use and kept in _secretCodec, so later calls return the same object,
// using the key at the default key path.
const SecretCodec& Data::secrets() {
    if (!_secretCodec)
        _secretCodec =
            platform::secretCodec(std::make_shared<platform::SodiumSecretProtector>(platform::defaultSecretKeyPath()));
    return *_secretCodec;
}

// Returns the token when both RESULT and morvel_access are "ALLOW". Returns "DENY" when the server
// denies, the post fails or the reply is unreadable. Returns an empty string on a timeout or any
// other answer.
QCoro::Task<QString> Data::login(const QString& user, const QString& password) {
    QList<QPair<QString, QString>> fields = {{QStringLiteral("action"), QStringLiteral("user_auth")},
                                             {QStringLiteral("user"), user},
                                             {QStringLiteral("pwd"), password}};
    const AccountReply reply =
        co_await postAccountForm(httpClient(), accountUrl(_endpoints.accountServer), std::move(fields),
                                 QByteArray(build::kPhraseLogin), _accountSecond);
    if (reply.kind == AccountReply::Kind::TimedOut) {
        log(QStringLiteral("[login] onTimeout 10 seconds"));
        co_return QString();
    }
    bool admitted = false;
    QString token;
    try {
        if (reply.kind == AccountReply::Kind::Failed) throw AccountError(reply.error.toStdString());
        const AccountAnswer answer = readAccountReply(reply.body);
        if (answer.result == QLatin1String("DENY")) co_return QStringLiteral("DENY");
        // A RESULT of "ALLOW" without access "ALLOW" returns an empty string, not "DENY", and
        // leaves userInfo untouched.
        if (answer.result != QLatin1String("ALLOW") || answer.access != QLatin1String("ALLOW")) co_return QString();
        token = answer.token;
        // userInfo changes only on admission; every earlier exit leaves it as it was.
        userInfo.login = user;
        userInfo.password = password;
        userInfo.token = token;
        userInfo.jwt = answer.jwt;
        admitted = true;
    } catch (...) {
        log(QStringLiteral("[login] ERROR: ") + exceptionText(std::current_exception()));
        co_return QStringLiteral("DENY");
    }
    // The version step runs outside the try, so an exception it throws is not turned into "DENY"
    // here.
    if (admitted) co_await _runVersions();
    co_return token;
}

QCoro::Task<Data::RegisterResult> Data::registerAccount(const QString& user, const QString& password,
                                                        const QString& email) {
    QList<QPair<QString, QString>> fields = {{QStringLiteral("action"), QStringLiteral("user_register")},
                                             {QStringLiteral("user"), user},
                                             {QStringLiteral("pwd"), password},
                                             {QStringLiteral("email"), email}};
    const AccountReply reply =
        co_await postAccountForm(httpClient(), accountUrl(_endpoints.accountServer), std::move(fields),
                                 QByteArray(build::kPhraseRegister), _accountSecond);
    // A default RegisterResult is returned on a timeout and on any error. Refused is used only
    // when the server answered with a result other than "OK", and that text is kept in result.
    RegisterResult out;
    if (reply.kind == AccountReply::Kind::TimedOut) {
        log(QStringLiteral("[register] onTimeout 10 seconds"));
        co_return out;
    }
    try {
        if (reply.kind == AccountReply::Kind::Failed) throw AccountError(reply.error.toStdString());
        const AccountAnswer answer = readAccountReply(reply.body);
        out.result = answer.result;
        if (out.result != QLatin1String("OK")) {
            out.outcome = RegisterResult::Outcome::Refused;
            co_return out;
        }
        out.outcome = RegisterResult::Outcome::Registered;
        out.token = answer.token;
        // Fills the login, password and token from the form and the reply, as login does on
        // admission.
        userInfo.login = user;
        userInfo.password = password;
        userInfo.token = out.token;
    } catch (...) {
        log(QStringLiteral("[register] ERROR: ") + exceptionText(std::current_exception()));
        co_return RegisterResult{};
    }
    // Reached only after a successful registration.
    co_await _runVersions();
    co_return out;
}

namespace {

// The answer to a form post of the password recovery (the one asking for a PIN, the one setting
// the new password): "OK" when the account server says so, otherwise "ERROR", the cause logged
// under the step's tag.
QCoro::Task<QString> recoveryAnswer(QCoro::Task<AccountReply> post, QString tag) {
    // Collapses a timeout, a transport failure, an unreadable reply and any result other than "OK"
    // into "ERROR"; only the log tells them apart.
    const AccountReply reply = co_await std::move(post);
    if (reply.kind == AccountReply::Kind::TimedOut) {
        log(u'[' + tag + QStringLiteral("] onTimeout 10 seconds"));
        co_return QStringLiteral("ERROR");
    }
    try {
        if (reply.kind == AccountReply::Kind::Failed) throw AccountError(reply.error.toStdString());
        co_return readAccountReply(reply.body).result == QLatin1String("OK") ? QStringLiteral("OK")
                                                                             : QStringLiteral("ERROR");
    } catch (...) {
        log(u'[' + tag + QStringLiteral("] ERROR: ") + exceptionText(std::current_exception()));
    }
    co_return QStringLiteral("ERROR");
}

}  // namespace

// First recovery step: asks the server to send a PIN for the email. The answer is "OK" or "ERROR".
QCoro::Task<QString> Data::recovery(const QString& email) {
    QList<QPair<QString, QString>> fields = {{QStringLiteral("action"), QStringLiteral("user_recovery_new")},
                                             {QStringLiteral("email"), email}};
    return recoveryAnswer(postAccountForm(httpClient(), accountUrl(_endpoints.accountServer), std::move(fields),
                                          QByteArray(build::kPhraseRecovery), _accountSecond),
                          QStringLiteral("recovery"));
}

// Second step: sends the email, the new password and the PIN from the first step.
QCoro::Task<QString> Data::recoveryCheck(const QString& email, const QString& newPassword, const QString& pin) {
    QList<QPair<QString, QString>> fields = {{QStringLiteral("action"), QStringLiteral("user_recovery_check_new")},
                                             {QStringLiteral("email"), email},
                                             {QStringLiteral("pwd"), newPassword},
                                             {QStringLiteral("pin"), pin}};
    return recoveryAnswer(postAccountForm(httpClient(), accountUrl(_endpoints.accountServer), std::move(fields),
                                          QByteArray(build::kPhraseRecoveryCheck), _accountSecond),
                          QStringLiteral("recoveryCheck"));
}

// Returns "DENY" when no account is saved. Otherwise it uses the selected name if that account is
// still saved, or else the first entry, which is the most recently updated. For example, saved
// accounts [bob (today), ann (last week)] with the selection "ANN" sign in as ann.
QCoro::Task<QString> Data::autoLogin() {
    const QList<SavedAccount> accounts = co_await getSavedAccounts();
    if (accounts.isEmpty()) co_return QStringLiteral("DENY");
    const std::optional<QString> selected = co_await getSelectedAccountUsername();
    SavedAccount chosen = accounts.first();
    if (selected) {
        const auto it = std::find_if(accounts.begin(), accounts.end(),
                                     [&](const SavedAccount& a) { return sameName(a.username, *selected); });
        if (it != accounts.end()) chosen = *it;
    }
    co_return co_await login(chosen.username, chosen.password);
}

// Marks offline work by setting these three fields to "OFFLINE", without contacting the server.
void Data::switchToOfflineMode() {
    userInfo.login = QStringLiteral("OFFLINE");
    userInfo.password = QStringLiteral("OFFLINE");
    userInfo.token = QStringLiteral("OFFLINE");
}

QCoro::Task<QList<SavedAccount>> Data::getSavedAccounts() {
    QList<SavedAccount> accounts;
    try {
        QSettings prefs;
        // The migration runs first, so the old single account appears in the list read below.
        migrateLegacyCredentials(prefs, secrets());
        bool hadPlain = false;
        accounts = readStoredAccounts(prefs, secrets(), &hadPlain);
        // An entry of an older store that kept its password in plain form is protected now.
        if (hadPlain) {
            // A failed rewrite is only logged; the list that was read is still returned.
            try {
                writeStoredAccounts(prefs, secrets(), accounts);
                syncOrThrow(prefs);
            } catch (...) {
                log(QStringLiteral("[getSavedAccounts] ERROR: ") + exceptionText(std::current_exception()));
            }
        }
    } catch (...) {
        log(QStringLiteral("[getSavedAccounts] ERROR: ") + exceptionText(std::current_exception()));
        // Any failure to read gives an empty list, so callers see an unreadable store the same as
        // no saved accounts.
        accounts.clear();
    }
    co_return accounts;
}

QCoro::Task<bool> Data::saveCredForAutoLogin(const QString& user, const QString& password) {
    const QString name = user.trimmed();
    // The name is trimmed; a blank name or an empty password saves nothing and returns false.
    if (name.isEmpty() || password.isEmpty()) co_return false;
    try {
        // Reading through getSavedAccounts performs the migration and the plain-password rewrite
        // first. An unreadable list reads as empty here, so the write below keeps only this
        // account.
        QList<SavedAccount> accounts = co_await getSavedAccounts();
        accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                      [&](const SavedAccount& a) { return sameName(a.username, name); }),
                       accounts.end());
        SavedAccount account;
        account.username = name;
        account.password = password;
        account.updatedAt = QDateTime::currentDateTime();
        // Prepended with the current time, so it comes first both now and after the next sorted
        // read. It also becomes the selection, and auto sign-in is turned on.
        accounts.prepend(account);
        QSettings prefs;
        writeStoredAccounts(prefs, secrets(), accounts);
        prefs.setValue(kSelectedAccount, name);
        prefs.setValue(kUseAutoLogin, true);
        syncOrThrow(prefs);
    } catch (...) {
        log(QStringLiteral("[saveCredForAutoLogin] ERROR: ") + exceptionText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Data::removeSavedAccount(const QString& user) {
    const QString name = user.trimmed();
    bool selectedRemoved = false;
    try {
        QList<SavedAccount> accounts = co_await getSavedAccounts();
        accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                      [&](const SavedAccount& a) { return sameName(a.username, name); }),
                       accounts.end());
        QSettings prefs;
        writeStoredAccounts(prefs, secrets(), accounts);
        syncOrThrow(prefs);
        // Checked only after the write succeeded. Removing the selected account turns auto sign-in
        // off and clears the selection; removing any other account leaves both alone.
        selectedRemoved = prefs.contains(kSelectedAccount) && sameName(prefs.value(kSelectedAccount).toString(), name);
    } catch (...) {
        log(QStringLiteral("[removeSavedAccount] ERROR: ") + exceptionText(std::current_exception()));
        co_return false;
    }
    // The result of disableAutoLogin is not passed on; true means the list was written.
    if (selectedRemoved) co_await disableAutoLogin();
    co_return true;
}

QCoro::Task<bool> Data::disableAutoLogin() {
    try {
        QSettings prefs;
        prefs.setValue(kUseAutoLogin, false);
        prefs.remove(kSelectedAccount);
        // Any failure returns false without logging.
        syncOrThrow(prefs);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> Data::getSelectedAccountUsername() {
    QSettings prefs;
    try {
        // The migration may set the selection when the saved list was empty, so it runs before the
        // key is read. Its failure is logged, and the stored value is still read.
        migrateLegacyCredentials(prefs, secrets());
    } catch (...) {
        log(QStringLiteral("[getSelectedAccountUsername] ERROR: ") + exceptionText(std::current_exception()));
    }
    if (!prefs.contains(kSelectedAccount)) co_return std::nullopt;
    co_return prefs.value(kSelectedAccount).toString();
}

QCoro::Task<bool> Data::checkAutoLogin() {
    QSettings prefs;
    // False when the key was never written; checkProMode below works the same way.
    co_return prefs.value(kUseAutoLogin, false).toBool();
}

QCoro::Task<bool> Data::checkProMode() {
    QSettings prefs;
    co_return prefs.value(kProMode, false).toBool();
}

QCoro::Task<bool> Data::changeProMode(bool on) {
    // The member changes and listeners are notified whether or not a write is needed; the sync
    // status is not checked.
    proMode = on;
    {
        QSettings prefs;
        // Written only when it changes: start-up sets the stored mode again on every start, and a
        // write of the preferences (under their lock file) is the dearest step of that path.
        if (prefs.value(kProMode, false).toBool() != on) {
            prefs.setValue(kProMode, on);
            prefs.sync();
        }
    }
    notifyListeners();
    co_return on;
}

bool Data::isProAccessCode(const QString& typed) {
    // Compares the UTF-8 bytes of the typed text with the built-in code. A length mismatch returns
    // at once; otherwise every byte difference is ORed into diff, so the loop runs over the whole
    // length wherever the first mismatch lies.
    const QByteArray code(build::kProAccessCode);
    const QByteArray given = typed.toUtf8();
    if (given.size() != code.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < code.size(); ++i) diff |= static_cast<unsigned char>(code[i] ^ given[i]);
    return diff == 0;
}

}  // namespace morvel
