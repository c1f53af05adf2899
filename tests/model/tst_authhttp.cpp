// The authorising HTTP client over real sockets: which requests get the JSON content type and the
// bearer token, and the encoders and redaction that keep tokens intact on the wire and out of logs.

#include "FakeServers.h"
#include "model/AuthHttpClient.h"

#include <QLocale>
#include <QNetworkReply>
#include <QTest>

using namespace morvel;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeAccountServer;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::FakeHttpServer;
using morvel::testbed::RecordedRequest;

// Runs AuthHttpClient against real sockets. Two fake device servers with the same ports let a test
// tell the configured host from any other, and a fake account server stands for a host that never
// gets the token.
class TestAuthHttp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void headersPerPortAndToken_data();
    void headersPerPortAndToken();
    void tokenIsAskedAtSendTime();
    void everyRequestNamesTheApplicationAndTheWindowsLanguage_data();
    void everyRequestNamesTheApplicationAndTheWindowsLanguage();
    void onlyHttpCarriesTheToken_data();
    void onlyHttpCarriesTheToken();
    void tokenNotCarriedAcrossRedirect();
    void noRequestFollowsARedirectToAnotherHost_data();
    void noRequestFollowsARedirectToAnotherHost();
    void closeAbortsPendingRequests();

    void encodeQuery_data();
    void encodeQuery();
    void encodedQueryArrivesAsSent();
    void redactUrls_data();
    void redactUrls();

private:
    // Sends through the client and gives what the server received.
    bool exchange(FakeHttpServer& server, const QByteArray& method, const QUrl& url, RecordedRequest* received,
                  const QList<QPair<QByteArray, QByteArray>>& headers = {});

    FakeDeviceServer device;
    // Same ports as device but a different host; it becomes the configured host only when a test
    // switches to it.
    FakeDeviceServer otherDevice;
    FakeAccountServer account;
    // Both are read through the client's lambdas at every send, so a test can change them between
    // requests.
    QString jwt;
    QString configuredHost;
    std::unique_ptr<AuthHttpClient> client;
};

void TestAuthHttp::initTestCase() {
    QVERIFY(device.start());
    QVERIFY(otherDevice.start());
    QVERIFY(account.start());
    // Each pointer is cast to the common base so the initializer list has a single element type.
    for (FakeHttpServer* server : {static_cast<FakeHttpServer*>(&device), static_cast<FakeHttpServer*>(&otherDevice),
                                   static_cast<FakeHttpServer*>(&account)})
        server->setDefaultReply(CannedReply::json("{}"));
    client = std::make_unique<AuthHttpClient>([this] { return jwt; }, [this] { return configuredHost; });
}

// Each test starts signed out, with device as the configured host and no recorded requests.
void TestAuthHttp::init() {
    jwt.clear();
    configuredHost = device.host();
    device.clearRequests();
    otherDevice.clearRequests();
    account.clearRequests();
}

// Compares the server's request count before and after. It fails when the reply does not finish
// within 5 s or when anything other than exactly one new request was recorded, and only then
// leaves received untouched.
bool TestAuthHttp::exchange(FakeHttpServer& server, const QByteArray& method, const QUrl& url,
                            RecordedRequest* received, const QList<QPair<QByteArray, QByteArray>>& headers) {
    const qsizetype before = server.requests().size();
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply* reply =
        client->send(method, request, method == "GET" || method == "DELETE" ? QByteArray() : "{\"a\":1}");
    const bool done = QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
    // Schedules deletion, because the reply cannot be deleted while the event loop may still use
    // it.
    reply->deleteLater();
    if (!done || server.requests().size() != before + 1) return false;
    *received = server.requests().last();
    return true;
}

// Only port 8390 of the configured host gets application/json, which replaces the caller's type,
// plus a bearer whenever the token is non-empty. Other ports, the account server and 8390 of
// another host get neither header, and the caller's own type is kept.
void TestAuthHttp::headersPerPortAndToken_data() {
    QTest::addColumn<QString>("target");  // "device", "other device" or "account"
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QByteArray>("callerContentType");
    QTest::addColumn<QByteArray>("contentType");    // expected; "" for absent
    QTest::addColumn<QByteArray>("authorization");  // expected; "" for absent

    // With an empty token the content type is still set, but no Authorization header is added.
    QTest::newRow("8390 GET, no token") << "device" << 8390 << QByteArray("GET") << "" << QByteArray()
                                        << QByteArray("application/json") << QByteArray();
    QTest::newRow("8390 GET, token") << "device" << 8390 << QByteArray("GET") << "jwt.a.b" << QByteArray()
                                     << QByteArray("application/json") << QByteArray("Bearer jwt.a.b");
    QTest::newRow("8390 POST replaces the caller's type")
        << "device" << 8390 << QByteArray("POST") << "jwt.a.b" << QByteArray("text/plain")
        << QByteArray("application/json") << QByteArray("Bearer jwt.a.b");
    QTest::newRow("8390 PUT") << "device" << 8390 << QByteArray("PUT") << "t" << QByteArray()
                              << QByteArray("application/json") << QByteArray("Bearer t");
    QTest::newRow("8390 DELETE") << "device" << 8390 << QByteArray("DELETE") << "t" << QByteArray()
                                 << QByteArray("application/json") << QByteArray("Bearer t");
    QTest::newRow("8195 decoder") << "device" << 8195 << QByteArray("GET") << "t" << QByteArray() << QByteArray()
                                  << QByteArray();
    QTest::newRow("8195 keeps the caller's type")
        << "device" << 8195 << QByteArray("POST") << "t" << QByteArray("text/plain") << QByteArray("text/plain")
        << QByteArray();
    QTest::newRow("8181 tachograph test")
        << "device" << 8181 << QByteArray("GET") << "t" << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("8150 partition map") << "device" << 8150 << QByteArray("GET") << "t" << QByteArray() << QByteArray()
                                        << QByteArray();
    // Port 0 keeps the account server's own port, because the test sets a port only when it is
    // non-zero.
    QTest::newRow("account server") << "account" << 0 << QByteArray("GET") << "t" << QByteArray() << QByteArray()
                                    << QByteArray();
    QTest::newRow("account server form post")
        << "account" << 0 << QByteArray("POST") << "t" << QByteArray("application/x-www-form-urlencoded")
        << QByteArray("application/x-www-form-urlencoded") << QByteArray();
    // Port 8390 of a host other than the configured device server gets nothing.
    QTest::newRow("8390 of another host")
        << "other device" << 8390 << QByteArray("GET") << "t" << QByteArray() << QByteArray() << QByteArray();
}

void TestAuthHttp::headersPerPortAndToken() {
    QFETCH(QString, target);
    QFETCH(int, port);
    QFETCH(QByteArray, method);
    QFETCH(QString, token);
    QFETCH(QByteArray, callerContentType);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, authorization);

    FakeHttpServer& server = target == "device"    ? static_cast<FakeHttpServer&>(device)
                             : target == "account" ? static_cast<FakeHttpServer&>(account)
                                                   : static_cast<FakeHttpServer&>(otherDevice);
    QUrl url = server.baseUrl();
    if (port) url.setPort(port);
    url.setPath(QStringLiteral("/api/imeis"));
    jwt = token;

    QList<QPair<QByteArray, QByteArray>> headers;
    if (!callerContentType.isEmpty()) headers.append({"Content-Type", callerContentType});
    RecordedRequest received;
    QVERIFY(exchange(server, method, url, &received, headers));
    QCOMPARE(received.method, method);
    // Shows that the fake really took the request on the port it was sent to.
    QCOMPARE(received.port, url.port());
    QCOMPARE(received.header("Content-Type"), contentType);
    // hasHeader tells an absent header from an empty one, which header() alone cannot.
    QCOMPARE(received.hasHeader("Content-Type"), !contentType.isEmpty());
    QCOMPARE(received.header("Authorization"), authorization);
    QCOMPARE(received.hasHeader("Authorization"), !authorization.isEmpty());
}

// Accept-Language comes from the default locale: "uk" gives "uk,en,*", while "en" gives "en,*"
// with no repeated English. A caller's own header is left as it is.
void TestAuthHttp::everyRequestNamesTheApplicationAndTheWindowsLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("callerLanguage");
    QTest::addColumn<QByteArray>("acceptLanguage");
    QTest::newRow("Ukrainian window") << "uk" << QByteArray() << QByteArray("uk,en,*");
    QTest::newRow("English window") << "en" << QByteArray() << QByteArray("en,*");
    QTest::newRow("the caller's own kept") << "uk" << QByteArray("de") << QByteArray("de");
}

void TestAuthHttp::everyRequestNamesTheApplicationAndTheWindowsLanguage() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, callerLanguage);
    QFETCH(QByteArray, acceptLanguage);
    // The locale is restored before any QVERIFY, because a failing check returns at once and would
    // leave the changed default for later tests.
    const QLocale before;
    QCoreApplication::setApplicationName(QStringLiteral("Pavrin Morvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.1"));
    QLocale::setDefault(QLocale(locale));
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!callerLanguage.isEmpty()) headers.append({"Accept-Language", callerLanguage});
    QUrl url = account.baseUrl();
    url.setPath(QStringLiteral("/api.php"));
    RecordedRequest received;
    const bool sent = exchange(account, "POST", url, &received, headers);
    QLocale::setDefault(before);
    QVERIFY(sent);
    // Blanks in the application name become hyphens, followed by a slash and the version.
    QCOMPARE(received.header("User-Agent"), QByteArray("Pavrin-Morvel/2.5.1"));
    QCOMPARE(received.header("Accept-Language"), acceptLanguage);
}

// The configured host's main port under another protocol is not the device server.
void TestAuthHttp::onlyHttpCarriesTheToken_data() {
    // Only http and https to the configured host's 8390 count as the device server.
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("carries");
    QTest::newRow("http") << "http" << true;
    QTest::newRow("https") << "https" << true;
    QTest::newRow("ftp") << "ftp" << false;
    QTest::newRow("ws") << "ws" << false;
    QTest::newRow("file") << "file" << false;
}

void TestAuthHttp::onlyHttpCarriesTheToken() {
    QFETCH(QString, scheme);
    QFETCH(bool, carries);
    jwt = QStringLiteral("secret-jwt");
    QUrl url;
    url.setScheme(scheme);
    url.setHost(configuredHost);
    url.setPort(8390);
    url.setPath(QStringLiteral("/api/imeis"));
    // authorise prepares the request without sending it, and isDeviceServerMain must agree with
    // whether the token was added.
    const QNetworkRequest prepared = client->authorise(QNetworkRequest(url));
    QCOMPARE(prepared.hasRawHeader("Authorization"), carries);
    QCOMPARE(client->isDeviceServerMain(url), carries);
}

// The token and the host are both read when each request goes out, not when the client is built.
void TestAuthHttp::tokenIsAskedAtSendTime() {
    QUrl url = device.baseUrl();
    url.setPath(QStringLiteral("/api/status"));
    RecordedRequest received;

    jwt = QStringLiteral("first");
    QVERIFY(exchange(device, "GET", url, &received));
    QCOMPARE(received.header("Authorization"), QByteArray("Bearer first"));

    jwt = QStringLiteral("second");  // a new sign-in, same client
    QVERIFY(exchange(device, "GET", url, &received));
    QCOMPARE(received.header("Authorization"), QByteArray("Bearer second"));

    jwt.clear();  // signed out
    QVERIFY(exchange(device, "GET", url, &received));
    QVERIFY(!received.hasHeader("Authorization"));

    // The configured host changes at run time too: the old one no longer gets the token.
    jwt = QStringLiteral("third");
    // Once otherDevice is the configured host, the same device URL gets neither the token nor the
    // JSON content type.
    configuredHost = otherDevice.host();
    QVERIFY(exchange(device, "GET", url, &received));
    QVERIFY(!received.hasHeader("Authorization"));
    QVERIFY(!received.hasHeader("Content-Type"));
}

// The 302 from the device server points at the account server. The client must hand back the 302
// itself, because authorise sets the manual redirect policy, and no request may reach the account
// server with Authorization.
void TestAuthHttp::tokenNotCarriedAcrossRedirect() {
    QUrl elsewhere = account.baseUrl();
    elsewhere.setPath(QStringLiteral("/collect"));
    CannedReply redirect = CannedReply::text("moved", 302);
    redirect.location = elsewhere.toString().toUtf8();
    device.setRoute("GET", QStringLiteral("/api/redirected"), redirect);

    jwt = QStringLiteral("secret-jwt");
    QUrl url = device.baseUrl();
    url.setPath(QStringLiteral("/api/redirected"));
    QNetworkRequest request(url);
    QNetworkReply* reply = client->get(request);
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    reply->deleteLater();
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    QCOMPARE(client->authorise(request).attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
             int(QNetworkRequest::ManualRedirectPolicy));
    for (const RecordedRequest& r : account.requests()) QVERIFY(!r.hasHeader("Authorization"));
}

// Without a bearer too (the decoder's POST carries raw bus data): a redirect to another host is
// not followed, whatever the method; the reply is the redirect itself.
void TestAuthHttp::noRequestFollowsARedirectToAnotherHost_data() {
    // Covers 301, 302, 307 and 308, for POST with a body and for GET, on ports that never carry a
    // token.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("status");
    QTest::newRow("decoder POST, 307") << QByteArray("POST") << int(FakeDeviceServer::kDecoderPort) << 307;
    QTest::newRow("decoder POST, 308") << QByteArray("POST") << int(FakeDeviceServer::kDecoderPort) << 308;
    QTest::newRow("config GET, 302") << QByteArray("GET") << int(FakeDeviceServer::kConfigPort) << 302;
    QTest::newRow("tacho test GET, 301") << QByteArray("GET") << int(FakeDeviceServer::kTachoTestPort) << 301;
}

void TestAuthHttp::noRequestFollowsARedirectToAnotherHost() {
    QFETCH(QByteArray, method);
    QFETCH(int, port);
    QFETCH(int, status);
    QUrl elsewhere = otherDevice.baseUrl();
    elsewhere.setPort(port);
    elsewhere.setPath(QStringLiteral("/collect"));
    CannedReply redirect = CannedReply::text("moved", status);
    redirect.location = elsewhere.toString().toUtf8();
    // The route is bound to the same port the request goes to, so the redirect is answered there.
    device.setRoute(method, QStringLiteral("/scan"), redirect, port);

    QUrl url = device.baseUrl();
    url.setPort(port);
    url.setPath(QStringLiteral("/scan"));
    // POST carries a raw JSON array body; GET sends an empty one.
    QNetworkReply* reply = client->send(method, QNetworkRequest(url), method == "POST" ? "[\"SCAN:raw\"]" : "");
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    reply->deleteLater();
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // A request reaching otherDevice would mean the redirect was followed.
    QCOMPARE(otherDevice.requests().size(), 0);
}

void TestAuthHttp::closeAbortsPendingRequests() {
    device.setRoute("GET", QStringLiteral("/api/silent"), CannedReply::silent());
    QUrl url = device.baseUrl();
    url.setPath(QStringLiteral("/api/silent"));
    QNetworkReply* reply = client->get(QNetworkRequest(url));
    // The wait until the fake holds the request makes sure close() aborts a request already in
    // flight.
    QTRY_COMPARE(device.heldCount(), 1);
    client->close();
    QTRY_VERIFY(reply->isFinished());
    // The aborted reply finishes with OperationCanceledError.
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    reply->deleteLater();
    // Releases the fake's side, which close() does not end.
    device.releaseSilent();
}

// Every reserved character, '+' and '/' included, is percent-encoded. A blank becomes %20, not
// '+'. Non-ASCII text is encoded as its UTF-8 bytes, and unreserved characters stay as they are.
void TestAuthHttp::encodeQuery_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("plus") << "a+b"
                          << "a%2Bb";
    QTest::newRow("blank") << "a b"
                           << "a%20b";
    QTest::newRow("delimiters") << "x&y=z?#"
                                << "x%26y%3Dz%3F%23";
    QTest::newRow("percent") << "100%"
                             << "100%25";
    QTest::newRow("slash and base64 padding") << "ab/c+d=="
                                              << "ab%2Fc%2Bd%3D%3D";
    QTest::newRow("non-ASCII as UTF-8") << "ключ"
                                        << "%D0%BA%D0%BB%D1%8E%D1%87";
    QTest::newRow("unreserved stay") << "Az09-._~"
                                     << "Az09-._~";
}

void TestAuthHttp::encodeQuery() {
    QFETCH(QString, value);
    QFETCH(QString, encoded);
    // The qualifier is needed because this class's own slot encodeQuery would otherwise hide the
    // free function.
    QCOMPARE(morvel::encodeQuery({{QStringLiteral("k"), value}}), QStringLiteral("k=") + encoded);
    // encodeForm uses the same encoding but returns bytes, and an empty value still gives "e=", so
    // "a b" comes out as "k=a%20b&e=".
    QCOMPARE(encodeForm({{QStringLiteral("k"), value}, {QStringLiteral("e"), QString()}}),
             (QStringLiteral("k=") + encoded + QStringLiteral("&e=")).toLatin1());
}

void TestAuthHttp::encodedQueryArrivesAsSent() {
    const QString token = QStringLiteral("a+b c&d=e%f/ключ");
    QUrl url = device.baseUrl();
    url.setPath(QStringLiteral("/api/keys"));
    // StrictMode makes QUrl take the text as already percent-encoded instead of encoding it again.
    url.setQuery(morvel::encodeQuery(
                     {{QStringLiteral("imei"), QStringLiteral("350000000000001")}, {QStringLiteral("token"), token}}),
                 QUrl::StrictMode);
    RecordedRequest received;
    QVERIFY(exchange(device, "GET", url, &received));
    QCOMPARE(received.queryKeys(), (QStringList{"imei", "token"}));
    QCOMPARE(received.queryValue(QStringLiteral("token")), token);  // decoded as a server decodes forms
    // The raw query keeps the client's encoding: '+', blank, '&', '=', '%' and '/' appear as
    // escapes, not as literal characters.
    QVERIFY2(received.rawQuery.contains(QStringLiteral("a%2Bb%20c%26d%3De%25f%2F")), qPrintable(received.rawQuery));
}

void TestAuthHttp::redactUrls_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("transfer error")
        << "Error transferring http://10.0.0.1:8390/api/imeis?token=s3cr%2Bt - server replied: Not Found"
        << "Error transferring http://10.0.0.1:8390/api/imeis - server replied: Not Found";
    QTest::newRow("decoded query, fragment") << "failed: https://h/p?token=s3cr+t&imei=1#frag, retry"
                                             << "failed: https://h/p retry";
    QTest::newRow("quoted address") << "Protocol \"x\" for 'x://a/b?token=q' is unknown"
                                    << "Protocol \"x\" for 'x://a/b' is unknown";
    QTest::newRow("no address") << "Connection refused"
                                << "Connection refused";
}

void TestAuthHttp::redactUrls() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Qualified for the same reason as encodeQuery: a slot of this class has the same name.
    QCOMPARE(morvel::redactUrls(text), expected);

    // With the address given, its query is removed even where it stands alone.
    const QUrl url(QStringLiteral("http://10.0.0.1:8390/api/imeis?token=tok%2B1"));
    // Given the URL, both the encoded and the decoded form of its query are removed wherever they
    // stand, leaving "bad query  / ".
    QCOMPARE(morvel::redactUrls(QStringLiteral("bad query token=tok%2B1 / token=tok+1"), url),
             QStringLiteral("bad query  / "));
    // urlForLog drops the user info, the query and the fragment of a single address.
    QCOMPARE(urlForLog(QUrl(QStringLiteral("http://u:p@10.0.0.1:8390/api/imeis?token=x#f"))),
             QStringLiteral("http://10.0.0.1:8390/api/imeis"));
}

QTEST_GUILESS_MAIN(TestAuthHttp)
#include "tst_authhttp.moc"
