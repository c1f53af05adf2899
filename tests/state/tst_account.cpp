// Sign-in, registration and recovery against the fake account server; offline work; saved
// accounts, automatic sign-in and PRO mode in the per-user preferences.
#include "BuildSettings.h"
#include "state/Data.h"
#include "FakeServers.h"
#include "model/FilePathManager.h"
#include "LogCapture.h"
#include "platform/SecretProtection.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <crypt.h>

#include <cstring>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeAccountServer;
using morvel::testbed::freeLoopbackAddress;
using morvel::testbed::LogCapture;
using morvel::testbed::nowhereAddress;
using morvel::testbed::nowhereUrl;

// Registers CannedReply with the meta-type system so it can be a QTest data column;
// hostileRepliesRefuseTheSignIn_data adds a CannedReply column and QFETCH reads it back.
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

namespace {

// Decodes an application/x-www-form-urlencoded body into (key, value) pairs in their sent order,
// so tests can check both the field order and the exact values. Each piece is split at its first
// '=', so for "pwd=p%26ss%3D%2B+word" the pair is ("pwd", "p&ss=+ word").
QList<QPair<QString, QString>> formFields(const QByteArray& body) {
    QList<QPair<QString, QString>> out;
    for (const QByteArray& piece : body.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        QByteArray k = piece.left(eq), v = piece.mid(eq + 1);
        // '+' has to become a space before percent-decoding. If the order were reversed, an
        // encoded "%2B" would decode to '+' and then wrongly turn into a space.
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(v))});
    }
    return out;
}

// Checks a bcrypt-style secret by hashing the phrase again, with the secret itself as the setting.
// crypt takes the salt and cost from that setting, so the output equals the secret only when the
// phrase is the one that produced it. A null result from crypt_rn counts as a mismatch.
bool verifiesAgainst(const QString& secret, const char* phrase) {
    crypt_data data;
    // crypt_rn works in the caller's crypt_data, and that buffer is zeroed before first use.
    std::memset(&data, 0, sizeof data);
    const QByteArray hash = secret.toLatin1();
    const char* out = crypt_rn(phrase, hash.constData(), &data, sizeof data);
    return out && hash == out;
}

// Runs the event loop until the coroutine finishes and returns its value. This lets the
// synchronous test slots call Data's asynchronous methods one after another.
template <typename T>
T wait(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

}  // namespace

// One Data instance is built per test through makeData, while the fake account server, the
// temporary directories and the redirected QSettings location live for the whole run. The server
// and the settings are reset in init before each slot.
class TestAccount : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;
    // The user-scope QSettings path points here from initTestCase onward, so every preference a
    // test writes stays inside this temporary directory.
    QTemporaryDir prefsDir;
    // The server is shared by all slots. Its recorded requests are cleared in init, so posts()
    // sees only the current test's traffic.
    FakeAccountServer server;
    // The device server's host: an address of the test's own where nothing listens.
    QString deviceHost;
    // Counts calls to Data's version-load hook. Tests expect 1 after a successful sign-in or
    // registration and 0 after any failure.
    int versionLoads = 0;

    // The account URL points at the fake server. The second endpoint uses nowhereUrl and the
    // device host uses nowhereAddress.
    DataEndpoints endpoints() const { return {server.baseUrl().toString(), nowhereUrl(), deviceHost}; }

    // Without a protector argument, a FakeSecretProtector is used. Tests that must read saved
    // passwords back after a restart pass a SodiumSecretProtector with a shared key file instead.
    std::unique_ptr<Data> makeData(std::shared_ptr<platform::SecretProtector> protector = nullptr) {
        auto data = std::make_unique<Data>(endpoints());
        data->setSecretCodec(
            platform::secretCodec(protector ? protector : std::make_shared<platform::FakeSecretProtector>()));
        // Sets the account second to 30 ms. The timeout slot still logs "10 seconds" but finishes
        // in a fraction of that time.
        data->setAccountSecondLength(30ms);
        // Replaces the version load with a counter, so a successful sign-in triggers no network
        // traffic beyond the account post.
        data->_loadVersions = [this]() -> QCoro::Task<> {
            ++versionLoads;
            co_return;
        };
        return data;
    }

    // From here on, every POST to /api.php gets this JSON body, until another route replaces it.
    void answer(const QByteArray& body) { server.setRoute("POST", "/api.php", CannedReply::json(body)); }

    // Lists only the account posts recorded since init cleared the server.
    QList<morvel::testbed::RecordedRequest> posts() const { return server.requestsTo("/api.php"); }

private slots:
    // These steps run once, before any Data is made. The executable directory and both user-scope
    // QSettings formats are redirected first, so no preference read or written later reaches the
    // real user profile. The log capture and the fake server must be ready before the first slot
    // runs.
    void initTestCase() {
        FilePathManager::setExecutableDirectory(exeDir.path());
        QCoreApplication::setOrganizationName("morvel-tests");
        QCoreApplication::setApplicationName("tst_account");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, prefsDir.path());
        LogCapture::install();
        QVERIFY(server.start());
        // This host is read by endpoints(), so it has to be set here, before any makeData call.
        deviceHost = nowhereAddress().toString();
    }

    // Wipes the recorded requests, the captured log, the version-load count and all preferences,
    // so saved accounts or flags from one slot cannot leak into the next.
    void init() {
        server.clearRequests();
        LogCapture::clear();
        versionLoads = 0;
        QSettings().clear();
        // sync writes the cleared settings out at once. Each later QSettings() object is a fresh
        // instance reading that storage.
        QSettings().sync();
    }

    // ---- the four form posts ----

    void eachActionPostsItsFieldsWithAFreshSecret_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("login") << "login" << QStringList{"action", "user", "pwd", "secret"}
                               << QStringList{"user_auth", "ann@x", "p&ss=+ word"} << QString(build::kPhraseLogin);
        QTest::newRow("register") << "register" << QStringList{"action", "user", "pwd", "email", "secret"}
                                  << QStringList{"user_register", "ann@x", "p&ss=+ word", "ann@example.com"}
                                  << QString(build::kPhraseRegister);
        QTest::newRow("recovery") << "recovery" << QStringList{"action", "email", "secret"}
                                  << QStringList{"user_recovery_new", "ann@example.com"}
                                  << QString(build::kPhraseRecovery);
        QTest::newRow("recoveryCheck") << "recoveryCheck" << QStringList{"action", "email", "pwd", "pin", "secret"}
                                       << QStringList{"user_recovery_check_new", "ann@example.com", "p&ss=+ word",
                                                      "0042"}
                                       << QString(build::kPhraseRecoveryCheck);
    }
    // Performs the same action twice with the same inputs. Both posts must carry the same fields,
    // but the two secrets must differ while both still verify against the action's phrase, which
    // shows a new salt is drawn for each request.
    void eachActionPostsItsFieldsWithAFreshSecret() {
        QFETCH(QString, action);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, values);
        QFETCH(QString, phrase);
        // The server refuses every request here. Only the shape of the requests matters, not the
        // results.
        answer(R"({"RESULT":"NO"})");
        auto data = makeData();
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (action == "login")
                wait(data->login("ann@x", "p&ss=+ word"));
            else if (action == "register")
                wait(data->registerAccount("ann@x", "p&ss=+ word", "ann@example.com"));
            else if (action == "recovery")
                wait(data->recovery("ann@example.com"));
            else
                wait(data->recoveryCheck("ann@example.com", "p&ss=+ word", "0042"));
        }
        const auto requests = posts();
        QCOMPARE(requests.size(), 2);
        QStringList secrets;
        for (const auto& r : requests) {
            QCOMPARE(r.method, QByteArray("POST"));
            QVERIFY(r.header("content-type").startsWith("application/x-www-form-urlencoded"));
            // These four posts carry no Authorization header, even though a bearer token may be
            // set.
            QVERIFY(!r.hasHeader("authorization"));
            const auto form = formFields(r.body);
            QStringList keys;
            for (const auto& [k, v] : form) keys << k;
            QCOMPARE(keys, fields);
            // Because values is one shorter than the form, this loop covers every field except the
            // secret.
            for (int i = 0; i < values.size(); ++i) QCOMPARE(form[i].second, values[i]);
            const QString secret = form.last().second;
            // "$2a$10$" is the bcrypt prefix with cost 10. The full secret is printed if the check
            // fails.
            QVERIFY2(secret.startsWith("$2a$10$"), qPrintable(secret));
            QVERIFY(verifiesAgainst(secret, phrase.toLatin1().constData()));
            // This negative check shows that verifiesAgainst really depends on the phrase and is
            // not always true.
            QVERIFY(!verifiesAgainst(secret, "another phrase"));
            secrets << secret;
        }
        QVERIFY(secrets[0] != secrets[1]);
    }

    // ---- result mappings ----

    void loginResults_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("jwt");
        QTest::newRow("admitted") << QByteArray(
                                         R"({"RESULT":"ALLOW","morvel_access":"ALLOW","TOKEN":"tok-1","jwt":"jwt-1"})")
                                  << "tok-1" << true << "jwt-1";
        QTest::newRow("admitted without jwt")
            << QByteArray(R"({"RESULT":"ALLOW","morvel_access":"ALLOW","TOKEN":"tok-1"})") << "tok-1" << true << "";
        QTest::newRow("numeric token") << QByteArray(R"({"RESULT":"ALLOW","morvel_access":"ALLOW","TOKEN":12345})")
                                       << "12345" << true << "";
        QTest::newRow("no access to this program")
            << QByteArray(R"({"RESULT":"ALLOW","TOKEN":"tok-1"})") << "" << false << "";
        QTest::newRow("access denied") << QByteArray(R"({"RESULT":"ALLOW","morvel_access":"DENY","TOKEN":"t"})") << ""
                                       << false << "";
        QTest::newRow("refused") << QByteArray(R"({"RESULT":"DENY"})") << "DENY" << false << "";
        QTest::newRow("another result") << QByteArray(R"({"RESULT":"BLOCKED"})") << "" << false << "";
        QTest::newRow("no result") << QByteArray(R"({})") << "" << false << "";
        QTest::newRow("not JSON") << QByteArray("<html>502</html>") << "DENY" << false << "";
        QTest::newRow("a list") << QByteArray(R"(["ALLOW"])") << "DENY" << false << "";
    }
    // jwt is preset to "old-jwt" to show both directions. A failed sign-in keeps it, while a
    // successful one replaces it, even with an empty string when the reply has no jwt.
    void loginResults() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, result);
        QFETCH(bool, signedIn);
        QFETCH(QString, jwt);
        answer(reply);
        auto data = makeData();
        data->userInfo.jwt = "old-jwt";
        QCOMPARE(wait(data->login("ann", "pw")), result);
        if (signedIn) {
            QCOMPARE(data->userInfo.login, QString("ann"));
            QCOMPARE(data->userInfo.password, QString("pw"));
            QCOMPARE(data->userInfo.token, result);
            QCOMPARE(data->userInfo.jwt, jwt);
            QCOMPARE(versionLoads, 1);
            // The bearer token of the moment goes to the device server's main port only.
            const QNetworkRequest toDevices =
                data->httpClient().authorise(QNetworkRequest(QUrl("http://" + deviceHost + ":8390/api/imeis")));
            // The header is present only when the jwt is non-empty. For "admitted" it reads
            // "Bearer jwt-1"; for "admitted without jwt" it is absent.
            QCOMPARE(toDevices.rawHeader("Authorization"), jwt.isEmpty() ? QByteArray() : ("Bearer " + jwt.toUtf8()));
            QCOMPARE(data->bearerToken(), jwt);
        } else {
            QCOMPARE(data->userInfo.login, QString());
            QCOMPARE(data->userInfo.jwt, QString("old-jwt"));
            QCOMPARE(versionLoads, 0);
        }
        // An error is logged only when DENY was derived from an unreadable reply. For example,
        // "not JSON" yields DENY and its body has no "DENY", so an error is expected. "refused"
        // says DENY itself, so nothing is logged.
        QCOMPARE(LogCapture::startsWith("[login] ERROR: "), result == "DENY" && !reply.contains("DENY"));
    }

    // The outcome is compared as int because the QTest column holds an int. Only RESULT "OK"
    // counts as Registered. Any other or missing RESULT is Refused and carries the server's text
    // (empty when absent). Only a body that is not JSON gives Failed.
    void registrationSucceedsOnlyOnOk_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text");
        using O = Data::RegisterResult::Outcome;
        QTest::newRow("registered") << QByteArray(R"({"RESULT":"OK","TOKEN":"tok-9"})") << int(O::Registered)
                                    << "tok-9";
        QTest::newRow("user exists") << QByteArray(R"({"RESULT":"USER EXIST"})") << int(O::Refused) << "USER EXIST";
        QTest::newRow("bad params") << QByteArray(R"({"RESULT":"PARAMS ERROR"})") << int(O::Refused) << "PARAMS ERROR";
        // Not a success, though a text the login page does not know.
        QTest::newRow("unknown refusal") << QByteArray(R"({"RESULT":"MAIL TAKEN"})") << int(O::Refused) << "MAIL TAKEN";
        QTest::newRow("no result") << QByteArray(R"({"TOKEN":"tok-9"})") << int(O::Refused) << "";
        QTest::newRow("not JSON") << QByteArray("oops") << int(O::Failed) << "";
    }
    // A successful registration fills the login and token and loads versions, but leaves the
    // preset jwt untouched. A failure changes neither the login nor the count.
    void registrationSucceedsOnlyOnOk() {
        QFETCH(QByteArray, reply);
        QFETCH(int, outcome);
        QFETCH(QString, text);
        answer(reply);
        auto data = makeData();
        data->userInfo.jwt = "old-jwt";
        const Data::RegisterResult r = wait(data->registerAccount("bob", "pw", "bob@example.com"));
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.registered(), outcome == int(Data::RegisterResult::Outcome::Registered));
        if (r.registered()) {
            QCOMPARE(r.token, text);
            QCOMPARE(data->userInfo.login, QString("bob"));
            QCOMPARE(data->userInfo.token, text);
            QCOMPARE(data->userInfo.jwt, QString("old-jwt"));  // registration sets no bearer token
            QCOMPARE(versionLoads, 1);
        } else {
            QCOMPARE(r.result, text);
            QCOMPARE(data->userInfo.login, QString());
            QCOMPARE(versionLoads, 0);
        }
        // The error log line appears exactly for the Failed outcome, not for a refusal.
        QCOMPARE(LogCapture::startsWith("[register] ERROR: "), outcome == int(Data::RegisterResult::Outcome::Failed));
    }

    // Both recovery actions map their replies the same way: "OK" for RESULT OK, and "ERROR" for
    // any refusal, a missing result or an unreadable body. addRow puts the action name into each
    // row name.
    void recoveryResults_data() {
        QTest::addColumn<bool>("check");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("result");
        for (const bool check : {false, true}) {
            const char* name = check ? "recoveryCheck" : "recovery";
            QTest::addRow("%s OK", name) << check << QByteArray(R"({"RESULT":"OK"})") << "OK";
            QTest::addRow("%s refused", name) << check << QByteArray(R"({"RESULT":"WRONG PIN"})") << "ERROR";
            QTest::addRow("%s no result", name) << check << QByteArray(R"({})") << "ERROR";
            QTest::addRow("%s not JSON", name) << check << QByteArray("Error") << "ERROR";
        }
    }
    void recoveryResults() {
        QFETCH(bool, check);
        QFETCH(QByteArray, reply);
        QFETCH(QString, result);
        answer(reply);
        auto data = makeData();
        QCOMPARE(check ? wait(data->recoveryCheck("a@b.cd", "new", "1234")) : wait(data->recovery("a@b.cd")), result);
        // Only the unparsable "Error" body is logged as an error. A parsed refusal or a missing
        // result is not.
        QCOMPARE(LogCapture::startsWith(check ? "[recoveryCheck] ERROR: " : "[recovery] ERROR: "), reply == "Error");
    }

    // When the server never answers, login and registration give an empty string, while both
    // recovery calls give "ERROR".
    void timeOuts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        QTest::newRow("login") << "login"
                               << "";
        QTest::newRow("register") << "register"
                                  << "";
        QTest::newRow("recovery") << "recovery"
                                  << "ERROR";
        QTest::newRow("recoveryCheck") << "recoveryCheck"
                                       << "ERROR";
    }
    // The silent route keeps each request unanswered. The timeout must be logged as an onTimeout
    // line and never as an ERROR line, and no user is signed in.
    void timeOuts() {
        QFETCH(QString, action);
        QFETCH(QString, result);
        server.setRoute("POST", "/api.php", CannedReply::silent());
        auto data = makeData();
        QString got;
        if (action == "login")
            got = wait(data->login("a", "b"));
        else if (action == "register") {
            const auto r = wait(data->registerAccount("a", "b", "c@d.ef"));
            QCOMPARE(int(r.outcome), int(Data::RegisterResult::Outcome::Failed));
            // A registration timeout counts as Failed, and its token stays empty.
            got = r.token;
        } else if (action == "recovery")
            got = wait(data->recovery("c@d.ef"));
        else
            got = wait(data->recoveryCheck("c@d.ef", "b", "1"));
        QCOMPARE(got, result);
        QVERIFY(LogCapture::lines().contains(QStringLiteral("[%1] onTimeout 10 seconds").arg(action)));
        QVERIFY(!LogCapture::startsWith(QStringLiteral("[%1] ERROR").arg(action)));
        QCOMPARE(data->userInfo.login, QString());
        server.releaseSilent();
    }

    // Two replies exceed limits that Data checks: a body that never ends, and a 100000-level
    // nesting of {"a": ...} under RESULT. The expected log lines state the 1048576-byte and
    // 256-level limits.
    void hostileRepliesRefuseTheSignIn_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QString>("error");
        const int depth = 100000;
        const QByteArray nested =
            R"({"RESULT":)" + QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray("}").repeated(depth) + "}";
        QTest::newRow("endless body") << CannedReply::endless()
                                      << "[login] ERROR: the reply is larger than 1048576 bytes";
        QTest::newRow("deeply nested reply")
            << CannedReply::json(nested) << "[login] ERROR: the document is nested deeper than 256 levels";
    }
    void hostileRepliesRefuseTheSignIn() {
        QFETCH(CannedReply, reply);
        QFETCH(QString, error);
        server.setRoute("POST", "/api.php", reply);
        auto data = makeData();
        QCOMPARE(wait(data->login("ann", "pw")), QString("DENY"));
        QCOMPARE(data->userInfo.login, QString());
        QVERIFY2(LogCapture::lines().contains(error), qPrintable(LogCapture::lines().join(u'\n')));
        // Both replies must fail as refusals, not as timeouts, even though the endless body never
        // finishes on its own.
        QVERIFY(!LogCapture::startsWith("[login] onTimeout"));
    }

    // A redirect would carry the name, password and secret elsewhere; the other host would hand
    // out its own token.
    void redirectsAreNotFollowed_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        for (const int status : {301, 302, 303, 307, 308}) QTest::addRow("login %d", status) << "login" << status;
        QTest::newRow("register 307") << "register" << 307;
        QTest::newRow("recoveryCheck 307") << "recoveryCheck" << 307;
    }
    // A second server on another free loopback address would admit anyone. The main server answers
    // with the redirect status, a Location pointing at that second server, and a body that itself
    // looks like an admission. The call must fail anyway: one post to the main server, none
    // elsewhere, a default UserInfo, no version load and an error logged. This also shows a 3xx
    // body is never read as an answer.
    void redirectsAreNotFollowed() {
        QFETCH(QString, action);
        QFETCH(int, status);
        FakeAccountServer elsewhere;
        QVERIFY(elsewhere.start(freeLoopbackAddress()));
        elsewhere.setRoute("POST", "/api.php",
                           CannedReply::json("{\"RESULT\":\"OK\",\"morvel_access\":\"ALLOW\",\"TOKEN\":\"foreign\"}"));
        CannedReply redirect =
            CannedReply::json("{\"RESULT\":\"ALLOW\",\"morvel_access\":\"ALLOW\",\"TOKEN\":\"foreign\"}", status);
        redirect.location = elsewhere.baseUrl().toString().toUtf8() + "/api.php";
        server.setRoute("POST", "/api.php", redirect);
        auto data = makeData();
        if (action == "login") {
            QCOMPARE(wait(data->login("ann", "pw")), QString("DENY"));
        } else if (action == "register") {
            QCOMPARE(int(wait(data->registerAccount("ann", "pw", "a@b.cd")).outcome),
                     int(Data::RegisterResult::Outcome::Failed));
        } else {
            QCOMPARE(wait(data->recoveryCheck("a@b.cd", "pw", "1")), QString("ERROR"));
        }
        QCOMPARE(posts().size(), 1);
        QCOMPARE(elsewhere.requests().size(), 0);
        QCOMPARE(data->userInfo, UserInfo{});
        QCOMPARE(versionLoads, 0);
        QVERIFY(LogCapture::startsWith(QStringLiteral("[%1] ERROR: ").arg(action)));
    }

    // A reply that does not read as JSON is logged by the place it fails, not by its text.
    void unreadableRepliesStayOutOfTheLog_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("cut in a string") << QByteArray("{\"RESULT\":\"ALLOW\",\"jwt\":\"eyJhbGciOiJIUzI1NiJ9.secret");
        QTest::newRow("bare word") << QByteArray("{\"RESULT\":\"ALLOW\",\"jwt\":eyJhbGciOiJIUzI1NiJ9}");
        QTest::newRow("bad escape") << QByteArray("{\"TOKEN\":\"eyJhbGciOiJIUzI1NiJ9\\q\"}");
        QTest::newRow("number too large") << QByteArray("{\"TOKEN\":1e99999eyJhbGciOiJIUzI1NiJ9}");
        QTest::newRow("control character") << QByteArray("{\"TOKEN\":\"eyJhbGciOiJIUzI1NiJ9\x01\"}");
    }
    void unreadableRepliesStayOutOfTheLog() {
        QFETCH(QByteArray, reply);
        answer(reply);
        auto data = makeData();
        QCOMPARE(wait(data->login("ann", "pw")), QString("DENY"));
        QVERIFY(LogCapture::startsWith("[login] ERROR: JSON parse error "));
        QVERIFY2(!LogCapture::contains("eyJ") && !LogCapture::contains("secret") && !LogCapture::contains("ALLOW"),
                 qPrintable(LogCapture::joined()));
    }

    // The listeners are closed after start, so the URL names a loopback port where nothing listens
    // any more. This Data is built by hand with an empty second endpoint. Each action must then
    // come back as its failure value: DENY, Failed or ERROR.
    void noServerRefusesTheSignIn() {
        FakeAccountServer gone;
        QVERIFY(gone.start());
        const QString url = gone.baseUrl().toString();
        for (QTcpServer* s : gone.servers()) s->close();
        Data data(DataEndpoints{url, {}, deviceHost});
        data.setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
        QCOMPARE(wait(data.login("a", "b")), QString("DENY"));
        QVERIFY(LogCapture::startsWith("[login] ERROR: "));
        QCOMPARE(int(wait(data.registerAccount("a", "b", "c@d.ef")).outcome),
                 int(Data::RegisterResult::Outcome::Failed));
        QCOMPARE(wait(data.recovery("c@d.ef")), QString("ERROR"));
    }

    // Offline mode fills login, password and token with "OFFLINE", keeps the existing jwt, and
    // emits no changed signal.
    void offlineMode() {
        auto data = makeData();
        data->userInfo.jwt = "kept";
        int notified = 0;
        connect(data.get(), &Data::changed, this, [&] { ++notified; });
        data->switchToOfflineMode();
        QCOMPARE(data->userInfo, (UserInfo{"OFFLINE", "OFFLINE", "OFFLINE", "kept"}));
        QCOMPARE(notified, 0);
    }

    // ---- saved accounts ----

    void rememberedAccountSignsInAfterARestart() {
        QTemporaryDir keys;
        const QString keyPath = keys.filePath("account-key");
        answer(R"({"RESULT":"ALLOW","morvel_access":"ALLOW","TOKEN":"tok-7","jwt":"j7"})");
        {
            auto first = makeData(std::make_shared<platform::SodiumSecretProtector>(keyPath));
            // The name is saved trimmed: "  Carol " is stored and selected as "Carol".
            QVERIFY(wait(first->saveCredForAutoLogin("  Carol ", "c0rrect horse")));
        }
        // What is stored: the name, never the password in the clear.
        const QString stored = QSettings().value("savedAccounts").toString();
        QVERIFY(stored.contains("Carol"));
        QVERIFY(!stored.contains("c0rrect"));
        QCOMPARE(QSettings().value("selectedAccountUsername").toString(), QString("Carol"));
        QVERIFY(QSettings().value("useAutoLogin").toBool());

        // After the restart, auto sign-in is on, and the post carries the saved name and the
        // decrypted password. The reply's token comes back as the result.
        auto next = makeData(std::make_shared<platform::SodiumSecretProtector>(keyPath));
        QVERIFY(wait(next->checkAutoLogin()));
        QCOMPARE(wait(next->autoLogin()), QString("tok-7"));
        const auto form = formFields(posts().last().body);
        QCOMPARE(form[1], qMakePair(QString("user"), QString("Carol")));
        QCOMPARE(form[2], qMakePair(QString("pwd"), QString("c0rrect horse")));
        QCOMPARE(next->userInfo.login, QString("Carol"));
    }

    // With nothing saved, autoLogin returns DENY without posting anything. The selection is
    // matched regardless of letter case, so "DAVE" picks dave. An unknown selection falls back to
    // erin, the account saved last.
    void autoLoginChoosesTheSelectedAccount() {
        answer(R"({"RESULT":"DENY"})");
        auto data = makeData();
        QCOMPARE(wait(data->autoLogin()), QString("DENY"));
        QVERIFY(posts().isEmpty());  // nothing saved, nothing sent

        QVERIFY(wait(data->saveCredForAutoLogin("dave", "pw-d")));
        QVERIFY(wait(data->saveCredForAutoLogin("erin", "pw-e")));
        QSettings().setValue("selectedAccountUsername", "DAVE");
        wait(data->autoLogin());
        QCOMPARE(formFields(posts().last().body)[1].second, QString("dave"));
        // An unknown selection, or none: the newest account.
        QSettings().setValue("selectedAccountUsername", "nobody");
        wait(data->autoLogin());
        QCOMPARE(formFields(posts().last().body)[1].second, QString("erin"));
    }

    // Saving a name that differs only in letter case replaces the earlier entry rather than adding
    // one. The new spelling and password take its place, and it moves to the front. The list is
    // ordered newest first.
    void savingReplacesAnyLetterCaseAndMovesToTheFront() {
        auto data = makeData();
        QVERIFY(wait(data->saveCredForAutoLogin("Frank", "one")));
        QVERIFY(wait(data->saveCredForAutoLogin("gina", "two")));
        QVERIFY(wait(data->saveCredForAutoLogin("FRANK", "three")));
        const QList<SavedAccount> accounts = wait(data->getSavedAccounts());
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts[0].username, QString("FRANK"));
        QCOMPARE(accounts[0].password, QString("three"));
        QCOMPARE(accounts[1].username, QString("gina"));
        QVERIFY(accounts[0].updatedAt >= accounts[1].updatedAt);
    }

    // A name that is blank after trimming, an empty password, or a protector that refuses to
    // encrypt all make the save return false and leave all three preference keys unwritten. Only
    // the protector refusal is logged as an error.
    void refusedInputsStoreNothing_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("refuseProtection");
        QTest::newRow("blank name") << "   "
                                    << "pw" << false;
        QTest::newRow("empty password") << "hank"
                                        << "" << false;
        QTest::newRow("protection unavailable") << "hank"
                                                << "pw" << true;
    }
    void refusedInputsStoreNothing() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, refuseProtection);
        auto protector = std::make_shared<platform::FakeSecretProtector>();
        protector->refuse = refuseProtection;
        auto data = makeData(protector);
        QVERIFY(!wait(data->saveCredForAutoLogin(user, password)));
        QSettings prefs;
        QVERIFY(!prefs.contains("savedAccounts"));
        QVERIFY(!prefs.contains("useAutoLogin"));
        QVERIFY(!prefs.contains("selectedAccountUsername"));
        QCOMPARE(LogCapture::startsWith("[saveCredForAutoLogin] ERROR: "), refuseProtection);
    }

    // The raw list holds a blank name, an empty password, a non-object and two usable entries.
    // Reading drops the three unusable ones. It sorts jack (2023) before kim, whose unreadable
    // date becomes the epoch. It rewrites the store at once with protected passwords, so no
    // "plain-" text remains and a second read still decrypts "plain-old".
    void unusableEntriesAreHiddenAndDroppedAtTheNextWrite() {
        auto data = makeData();
        QSettings().setValue("savedAccounts", QStringLiteral(R"([
            {"username": "  ", "password": "x", "updatedAt": "2024-01-01T10:00:00"},
            {"username": "ivy", "password": "", "updatedAt": "2024-01-02T10:00:00"},
            "not an object",
            {"username": "jack", "password": "plain-old", "updatedAt": "2023-05-01T08:00:00"},
            {"username": "kim", "password": "plain-kim", "updatedAt": "garbage"}])"));
        QList<SavedAccount> accounts = wait(data->getSavedAccounts());
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts[0].username, QString("jack"));
        QCOMPARE(accounts[0].password, QString("plain-old"));  // an older store's plain password is read
        QCOMPARE(accounts[1].username, QString("kim"));        // unreadable date: the epoch, so last
        QCOMPARE(accounts[1].updatedAt, QDateTime::fromMSecsSinceEpoch(0).toLocalTime());
        // ... and protected right away; the unusable entries are gone.
        const Json stored = json::parse(QSettings().value("savedAccounts").toString());
        QCOMPARE(int(stored.size()), 2);
        QVERIFY(!QSettings().value("savedAccounts").toString().contains("plain-"));
        accounts = wait(data->getSavedAccounts());
        QCOMPARE(accounts[0].password, QString("plain-old"));
    }

    // Old-style username and password keys become one saved, selected account. Both old keys are
    // then removed, and the password is not kept in the clear.
    void legacyCredentialsAreMigrated() {
        QSettings().setValue("username", "leo");
        QSettings().setValue("password", "legacy-pw");
        auto data = makeData();
        const QList<SavedAccount> accounts = wait(data->getSavedAccounts());
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(accounts[0].username, QString("leo"));
        QCOMPARE(accounts[0].password, QString("legacy-pw"));
        QSettings prefs;
        QVERIFY(!prefs.contains("username"));
        QVERIFY(!prefs.contains("password"));
        QCOMPARE(prefs.value("selectedAccountUsername").toString(), QString("leo"));
        QVERIFY(!prefs.value("savedAccounts").toString().contains("legacy-pw"));
    }

    // Reading the selection performs the same migration as reading the list, so the old password
    // key is gone afterwards.
    void legacyCredentialsMigrateOnReadingTheSelection() {
        QSettings().setValue("username", "mia");
        QSettings().setValue("password", "pw-m");
        auto data = makeData();
        QCOMPARE(wait(data->getSelectedAccountUsername()), std::optional<QString>("mia"));
        QVERIFY(!QSettings().contains("password"));
    }

    // When a saved list already exists, the old-style account is appended after it. The existing
    // first account stays first and selected, and the old plain password key is still removed.
    void legacyPlainPasswordDoesNotOutliveAnExistingList() {
        auto data = makeData();
        QVERIFY(wait(data->saveCredForAutoLogin("nina", "pw-n")));
        QSettings().setValue("username", "oscar");
        QSettings().setValue("password", "pw-o");
        const QList<SavedAccount> accounts = wait(data->getSavedAccounts());
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts[0].username, QString("nina"));  // still first and selected
        QCOMPARE(accounts[1].username, QString("oscar"));
        QCOMPARE(wait(data->getSelectedAccountUsername()), std::optional<QString>("nina"));
        QVERIFY(!QSettings().contains("password"));
    }

    // Removal matches names after trimming and regardless of letter case. Removing pia keeps auto
    // sign-in on, because quinn, saved last, is the selected account. Removing quinn then turns
    // auto sign-in off and clears the selection.
    void removingTheSelectedAccountSwitchesAutoLoginOff() {
        auto data = makeData();
        QVERIFY(wait(data->saveCredForAutoLogin("pia", "1")));
        QVERIFY(wait(data->saveCredForAutoLogin("quinn", "2")));
        QVERIFY(wait(data->removeSavedAccount(" PIA ")));
        QVERIFY(wait(data->checkAutoLogin()));  // pia was not the selected one
        QCOMPARE(wait(data->getSavedAccounts()).size(), 1);
        QVERIFY(wait(data->removeSavedAccount("Quinn")));
        QVERIFY(!wait(data->checkAutoLogin()));
        QCOMPARE(wait(data->getSelectedAccountUsername()), std::nullopt);
        QVERIFY(wait(data->getSavedAccounts()).isEmpty());
    }

    // A missing useAutoLogin key reads as off. Disabling turns the flag off and clears the
    // selection, but the saved account stays in the list.
    void disablingKeepsTheAccounts() {
        auto data = makeData();
        QVERIFY(!wait(data->checkAutoLogin()));  // absent means off
        QVERIFY(wait(data->saveCredForAutoLogin("rita", "1")));
        QVERIFY(wait(data->disableAutoLogin()));
        QVERIFY(!wait(data->checkAutoLogin()));
        QCOMPARE(wait(data->getSelectedAccountUsername()), std::nullopt);
        QCOMPARE(wait(data->getSavedAccounts()).size(), 1);
    }

    // Turning PRO mode on sets proMode, emits changed once, and persists the setting, so a newly
    // made Data reads it as on. In both calls shown here, changeProMode returns the requested
    // mode.
    void proMode() {
        auto data = makeData();
        QVERIFY(!wait(data->checkProMode()));
        int notified = 0;
        connect(data.get(), &Data::changed, this, [&] { ++notified; });
        QVERIFY(wait(data->changeProMode(true)));
        QVERIFY(data->proMode);
        QCOMPARE(notified, 1);
        QVERIFY(makeData() && wait(makeData()->checkProMode()));
        QVERIFY(!wait(data->changeProMode(false)));
        QVERIFY(!wait(data->checkProMode()));

        // Only the exact build code is accepted. The same code with an extra character, with its
        // last character removed, or an empty string is refused.
        QVERIFY(Data::isProAccessCode(QString::fromLatin1(build::kProAccessCode)));
        QVERIFY(!Data::isProAccessCode(QString::fromLatin1(build::kProAccessCode) + "0"));
        QVERIFY(!Data::isProAccessCode(QString::fromLatin1(build::kProAccessCode).chopped(1)));
        QVERIFY(!Data::isProAccessCode(""));
    }
};

// This runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
