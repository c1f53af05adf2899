#include "AuthHttpClient.h"

#include "model/CurlReply.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkReply>
#include <QRegularExpression>

namespace morvel {

AuthHttpClient::AuthHttpClient(TokenProvider jwt, HostProvider host, QObject* parent)
    : QObject(parent), jwtProvider(std::move(jwt)), deviceServerHost(std::move(host)) {}

AuthHttpClient::~AuthHttpClient() = default;

bool AuthHttpClient::isDeviceServerMain(const QUrl& url) const {
    if (!url.isValid() || url.port() != kDeviceServerMainPort) return false;
    // The token goes over HTTP only, never to another protocol on the same host and port.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    const QString configured = deviceServerHost ? deviceServerHost().trimmed() : QString();
    if (configured.isEmpty()) return false;
    // QUrl keeps host names in lower case and addresses in their canonical form; put the configured
    // host through the same normalisation before comparing.
    QUrl reference;
    reference.setHost(configured);
    const QString normalised = reference.host().isEmpty() ? configured : reference.host();
    return url.host().compare(normalised, Qt::CaseInsensitive) == 0;
}

QNetworkRequest AuthHttpClient::authorise(QNetworkRequest request) const {
    if (!isDeviceServerMain(request.url())) return request;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QString token = jwtProvider ? jwtProvider() : QString();
    if (!token.isEmpty()) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    return request;
}

QNetworkReply* AuthHttpClient::send(const QByteArray& method, QNetworkRequest request, const QByteArray& body) {
    QNetworkRequest prepared = authorise(std::move(request));
    // No request follows a redirect to another host (or port, or scheme): a body or a query would
    // go where it was never meant to. A request with the bearer follows none at all.
    if (!prepared.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid())
        prepared.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Who asks, and in which language the texts of an answer are best given.
    if (!prepared.hasRawHeader("User-Agent")) prepared.setRawHeader("User-Agent", userAgent());
    if (!prepared.hasRawHeader("Accept-Language")) prepared.setRawHeader("Accept-Language", acceptLanguage());
    if (transport) return transport(method, prepared, body);
    // Each request is one exchange on a connection of its own, written once: never resent.
    return new CurlReply(method, prepared, body, this);
}

void AuthHttpClient::close() {
    const auto replies = findChildren<CurlReply*>(Qt::FindDirectChildrenOnly);
    for (CurlReply* reply : replies)
        if (reply->isRunning()) reply->abort();
}

QByteArray AuthHttpClient::userAgent() {
    QString name = QCoreApplication::applicationName();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    QByteArray agent = name.toUtf8();
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty()) agent += '/' + version.toUtf8();
    return agent;
}

QByteArray AuthHttpClient::acceptLanguage() {
    // The language the window shows (the default locale follows it), then English, then any.
    const QString language = QLocale().bcp47Name();
    if (language.isEmpty() || language == QLatin1String("C")) return QByteArrayLiteral("en,*");
    if (language == QLatin1String("en") || language.startsWith(QLatin1String("en-"))) return language.toLatin1() + ",*";
    return language.toLatin1() + ",en,*";
}

namespace {

QByteArray encodePairs(const QList<QPair<QString, QString>>& items) {
    QByteArray out;
    for (const auto& [key, value] : items) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(key);
        out += '=';
        out += QUrl::toPercentEncoding(value);
    }
    return out;
}

}  // namespace

QString encodeQuery(const QList<QPair<QString, QString>>& items) { return QString::fromLatin1(encodePairs(items)); }

QByteArray encodeForm(const QList<QPair<QString, QString>>& items) { return encodePairs(items); }

QString urlForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

QString redactUrls(const QString& text, const QUrl& url) {
    QString out = text;
    // The query as it may appear in the text, encoded or decoded; removed wherever it stands.
    if (url.hasQuery()) {
        for (const QString& q :
             {url.query(QUrl::FullyEncoded), url.query(QUrl::PrettyDecoded), url.query(QUrl::FullyDecoded)})
            if (!q.isEmpty()) out.replace(QLatin1Char('?') + q, QString()).replace(q, QString());
    }
    // Any address left: everything from its "?" or "#" up to the next blank or quote goes.
    static const QRegularExpression address(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>]*)[?#][^\s"'<>]*)"));
    out.replace(address, QStringLiteral("\\1"));
    return out;
}

}  // namespace morvel
