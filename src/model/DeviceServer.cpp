#include "DeviceServer.h"

#include "model/Log.h"
#include "model/ReplyBody.h"
#include "model/ReplyDeadline.h"
#include "model/ReplySizeLimit.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace morvel {

namespace {

DeviceServerReply failed(const QString& path, const QString& reason) {
    DeviceServerReply reply;
    reply.outcome = DeviceServerReply::Outcome::Failed;
    reply.error = path + QStringLiteral(": ") + reason;
    return reply;
}

}  // namespace

DeviceServer::DeviceServer(AuthHttpClient& client, HostProvider hostProvider, TokenProvider tokenProvider)
    : httpClient(client), host(std::move(hostProvider)), accountToken(std::move(tokenProvider)) {}

QUrl DeviceServer::url(const DeviceServerRequest& request) const {
    const QString hostName = host ? host().trimmed() : QString();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // StrictMode refuses anything that is not a host (a "/", "@" or "?" in the configured text), so
    // the settings file cannot turn the address into another one.
    url.setHost(hostName, QUrl::StrictMode);
    if (hostName.isEmpty() || url.host().isEmpty()) return {};
    url.setPort(request.port);
    url.setPath(request.path);
    QList<QPair<QString, QString>> items;
    items.reserve(request.query.size());
    for (const QueryItem& item : request.query)
        items.append({item.key, item.isAccountToken ? (accountToken ? accountToken() : QString()) : item.value});
    if (!items.isEmpty()) url.setQuery(encodeQuery(items), QUrl::StrictMode);
    return url;
}

DeviceServerRequest deviceserver::request(const QString& operation, QByteArray method, const QString& path,
                                          QList<QueryItem> query, int timeoutSeconds, OnTimeout onTimeout, int port) {
    DeviceServerRequest r;
    r.operation = operation;
    r.method = std::move(method);
    r.port = port;
    r.path = path;
    r.query = std::move(query);
    r.timeoutSeconds = timeoutSeconds;
    r.onTimeout = onTimeout;
    return r;
}

QList<QueryItem> deviceserver::imeiQuery(const QString& imei) {
    QList<QueryItem> query;
    query.append(QueryItem(QStringLiteral("imei"), imei));
    query.append(QueryItem::token());
    return query;
}

QCoro::Task<DeviceServerReply> DeviceServer::request(DeviceServerRequest request) {
    const QUrl address = url(request);
    if (!address.isValid() || address.isEmpty())
        co_return failed(request.path, QStringLiteral("invalid device server host"));

    QNetworkRequest networkRequest(address);
    for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(0);  // the deadline below bounds the whole request instead

    QPointer<QNetworkReply> reply =
        httpClient.send(request.method, networkRequest, request.body.value_or(QByteArray()));
    const auto release = qScopeGuard([&reply] {
        if (reply) reply->deleteLater();
    });

    ReplyDeadline deadline(reply.data(), secondLength * request.timeoutSeconds);
    ReplySizeLimit sizeLimit(reply.data(), kDeviceServerReplyLimit);
    // The body is taken in as it comes, through a bounded read buffer: the network thread then
    // waits for each piece to be taken, instead of reading a fast, endless body without pause and
    // never coming to the abort or to the next request. Each turn of the event loop takes a
    // bounded slice of it.
    reply->setReadBufferSize(1024 * 1024);
    ReplyBody body(reply.data(), kDeviceServerReplyLimit);

    co_await reply.data();
    deadline.stop();

    if (!reply) co_return failed(request.path, QStringLiteral("the request was dropped"));
    if (sizeLimit.exceeded()) {
        const QString reason = QStringLiteral("the reply is larger than %1 bytes").arg(sizeLimit.maxBytes());
        log(QStringLiteral("[%1] ERROR: %2: %3").arg(request.operation, request.path, reason));
        co_return failed(request.path, reason);
    }

    if (deadline.passed(*reply)) {
        if (request.onTimeout == OnTimeout::Error) {
            DeviceServerReply late =
                failed(request.path, QStringLiteral("no reply within %1 seconds").arg(request.timeoutSeconds));
            late.deadlinePassed = true;
            co_return late;
        }
        log(request.timeoutLogLine.isEmpty()
                ? QStringLiteral("[%1] onTimeout %2 seconds").arg(request.operation).arg(request.timeoutSeconds)
                : request.timeoutLogLine);
        DeviceServerReply substitute;
        substitute.outcome = DeviceServerReply::Outcome::Substituted;
        substitute.statusCode = 408;
        substitute.body = request.substituteBody;
        co_return substitute;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) co_return failed(request.path, redactUrls(reply->errorString(), address));
    // A connection that broke after the status line (closed before the announced length, reset)
    // leaves a body cut short: never taken as the reply. Errors from 100 up are HTTP answers.
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ProxyConnectionRefusedError)
        co_return failed(request.path, redactUrls(reply->errorString(), address));

    DeviceServerReply answer;
    answer.outcome = DeviceServerReply::Outcome::Answered;
    answer.statusCode = status.toInt();
    answer.body = co_await body.take();
    co_return answer;
}

}  // namespace morvel
