#pragma once
// The one HTTP client of the application. Requests to the device server's main port on the
// configured device-server host get the JSON content type and, when the account has one, the
// bearer token; requests anywhere else go out as the caller built them.
//
// Also here: the query and form encoders (every value fully percent-encoded, "+" included) and the
// helpers that keep account tokens out of logged addresses and error texts.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkReply;

namespace morvel {

// The device server's main port: device list and device data.
inline constexpr int kDeviceServerMainPort = 8390;

class AuthHttpClient : public QObject {
    Q_OBJECT
public:
    // Gives the current bearer token ("" for none); asked at the moment each request is sent.
    using TokenProvider = std::function<QString()>;
    // Gives the configured device-server host (a bare host name or address, as `Data.ip`).
    using HostProvider = std::function<QString()>;

    AuthHttpClient(TokenProvider jwtProvider, HostProvider deviceServerHost, QObject* parent = nullptr);
    ~AuthHttpClient() override;

    // Adds the headers (see authorise) and sends the request with the given method ("GET", "POST",
    // "PUT", "DELETE", ...). A body is sent when the method carries one. The caller owns the reply
    // and deletes it (deleteLater) once finished. Never null.
    QNetworkReply* send(const QByteArray& method, QNetworkRequest request, const QByteArray& body = {});
    QNetworkReply* get(const QNetworkRequest& request) { return send("GET", request); }
    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body) { return send("POST", request, body); }
    QNetworkReply* put(const QNetworkRequest& request, const QByteArray& body) { return send("PUT", request, body); }
    QNetworkReply* deleteResource(const QNetworkRequest& request) { return send("DELETE", request); }

    // The request as send() passes it on: for the main port of the configured device-server host,
    // "Content-Type: application/json" (replacing the caller's) and, with a non-empty bearer token,
    // "Authorization: Bearer <token>"; such a request does not follow redirects, so the token
    // cannot be carried to another host. Any other request is returned unchanged.
    QNetworkRequest authorise(QNetworkRequest request) const;
    // Whether the address is the main port of the configured device-server host.
    bool isDeviceServerMain(const QUrl& url) const;

    // The "User-Agent" of every request that sets none: the application's name (blanks as
    // hyphens) and version. The "Accept-Language": the language of the window (the default locale,
    // which follows the chosen language), then English, then any.
    static QByteArray userAgent();
    static QByteArray acceptLanguage();

    // Aborts every request still under way. The client stays usable.
    void close();

    // Where send() hands the prepared request: by default one exchange of its own on the network
    // (CurlReply), which writes the request once and never resends it. A harness that answers
    // requests in-process (the fuzzing of the reply readers) sets its own; the reply it returns
    // is handled like any other, and the caller deletes it.
    using Transport =
        std::function<QNetworkReply*(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body)>;
    void setTransport(Transport t) { transport = std::move(t); }

private:
    TokenProvider jwtProvider;
    HostProvider deviceServerHost;
    Transport transport;
};

// "k1=v1&k2=v2" with keys and values fully percent-encoded: only A-Z a-z 0-9 - . _ ~ stay as they
// are, so "+", "&", "=", "%", blanks and non-ASCII characters (as UTF-8) arrive exactly as sent.
QString encodeQuery(const QList<QPair<QString, QString>>& items);
// The same text as the body of an application/x-www-form-urlencoded request.
QByteArray encodeForm(const QList<QPair<QString, QString>>& items);

// The address without user information, query and fragment, for logs.
QString urlForLog(const QUrl& url);
// An error text in which every address is cut before its query (and fragment), and any text of
// the given address's query is removed, so that tokens in queries never reach a log.
QString redactUrls(const QString& text, const QUrl& url = {});

}  // namespace morvel
