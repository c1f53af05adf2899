#pragma once
// Server replies for the fuzz targets that drive the state's real calls: every request the state
// sends through its HTTP client is answered at once, in order, by the next reply of the input.
//
// An input is a list of replies separated by the byte 0xFF (which UTF-8 text never holds). The
// first byte of a reply chooses its HTTP status (kStatuses), the rest is its body. A request after
// the last reply gets the body "Error" with status 200, as the device server answers a failure.
#include "model/AuthHttpClient.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <array>
#include <cstring>

namespace morvel::fuzz {

// A finished reply with a status and a body, as the network layer hands one over.
class CannedNetworkReply final : public QNetworkReply {
public:
    CannedNetworkReply(const QByteArray& method, const QNetworkRequest& request, int status, QByteArray body,
                       QObject* parent)
        : QNetworkReply(parent), content(std::move(body)) {
        setRequest(request);
        setUrl(request.url());
        using M = QNetworkAccessManager;
        setOperation(method == "GET"      ? M::GetOperation
                     : method == "POST"   ? M::PostOperation
                     : method == "PUT"    ? M::PutOperation
                     : method == "DELETE" ? M::DeleteOperation
                                          : M::CustomOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        setHeader(QNetworkRequest::ContentLengthHeader, content.size());
        // The errors the network layer gives these statuses: HTTP answers, not failed transfers.
        if (status == 401) setError(AuthenticationRequiredError, QStringLiteral("status 401"));
        if (status == 404) setError(ContentNotFoundError, QStringLiteral("status 404"));
        if (status == 408) setError(UnknownContentError, QStringLiteral("status 408"));
        if (status >= 500) setError(InternalServerError, QStringLiteral("status %1").arg(status));
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setFinished(true);
    }

    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return content.size() - offset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>(maxSize, content.size() - offset);
        if (n <= 0) return -1;
        std::memcpy(data, content.constData() + offset, static_cast<std::size_t>(n));
        offset += n;
        return n;
    }

private:
    QByteArray content;
    qint64 offset = 0;
};

class ReplyScript {
public:
    static constexpr std::array<int, 8> kStatuses = {200, 200, 200, 200, 401, 404, 408, 500};

    explicit ReplyScript(const QByteArray& input) : replies(input.split('\xff')) {}

    // Answers every request of the client from this script (which must outlive the client's use).
    void install(AuthHttpClient& client) {
        client.setTransport([this, &client](const QByteArray& method, const QNetworkRequest& request,
                                            const QByteArray&) -> QNetworkReply* {
            int status = 200;
            QByteArray body = QByteArrayLiteral("Error");
            if (next < replies.size()) {
                const QByteArray& reply = replies.at(next++);
                if (!reply.isEmpty()) {
                    status = kStatuses[static_cast<unsigned char>(reply.at(0)) % kStatuses.size()];
                    body = reply.mid(1);
                } else {
                    body.clear();
                }
            }
            return new CannedNetworkReply(method, request, status, std::move(body), &client);
        });
    }

private:
    QList<QByteArray> replies;
    qsizetype next = 0;
};

}  // namespace morvel::fuzz
