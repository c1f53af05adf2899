#pragma once
// One HTTP/1.1 exchange on a connection of its own, presented as a QNetworkReply: the request is
// written once, and whatever happens then (the connection closed before or during the reply, a
// reply that is not HTTP, a TLS handshake on a plain port, a reset), it is never written again.
// The platform's network access manager resends a request on such failures on its own, up to three
// times, and has no way to turn that off; a sign-in form, a sensor table or a settings upload
// must not reach a server four times.
//
// What the exchange does:
// - plain HTTP or HTTPS (certificates checked as the request's TLS configuration says; a failed
//   check ends the exchange);
// - the request's raw headers, "Host", "Connection: close", "Accept-Encoding: gzip, deflate"
//   unless the request sets its own, and the body's "Content-Length";
// - a reply framed by its length, by chunks or by the end of the connection; a gzip or deflate
//   body is inflated as it arrives (downloadProgress counts the inflated bytes);
// - redirects: none is followed under the manual policy; under the same-origin policy one to the
//   same scheme, host and port is followed, as a new exchange to the new address;
// - the reply's read buffer size: with one set, the connection is read no further while that
//   much is waiting to be read, so a fast, endless body waits for its reader;
// - the request's transfer time-out, when it sets one: no byte for that long ends the exchange.
// Errors are reported with the network error codes of the platform's replies: codes below 100
// for a transfer that broke (a body cut short among them), the HTTP error codes for an answer
// with an error status.

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace morvel {

class HttpExchangeReply : public QNetworkReply {
    Q_OBJECT
public:
    // Starts at once (from the event loop). The method is sent as given ("GET", "POST", ...).
    HttpExchangeReply(QByteArray method, const QNetworkRequest& request, QByteArray body, QObject* parent = nullptr);
    ~HttpExchangeReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

    // The largest header block a reply may have, and the longest chunk-size line.
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Inflater;
    enum class Phase { connecting, statusLine, headers, body, chunkSize, chunkData, chunkEnd, trailer, done };

    void begin();
    void sendRequest();
    void readSocket();
    void parse();
    bool parseHeaderLine(const QByteArray& line);
    void headersComplete();
    void deliver(const char* data, qsizetype size);
    void connectionEnded();
    void socketFailed(QAbstractSocket::SocketError error);
    void fail(NetworkError code, const QString& text);
    void complete();
    void finishWith(NetworkError code, const QString& text);
    bool followRedirect();
    void dropSocket();
    void touch();
    qint64 unread() const { return outbox.size() - outboxRead; }

    QByteArray method;
    QByteArray requestBody;
    QPointer<QAbstractSocket> socket;
    QTimer idle;
    Phase phase = Phase::connecting;
    QByteArray inbox;   // received, not parsed yet
    QByteArray outbox;  // the body, ready to be read from outboxRead on
    qsizetype outboxRead = 0;
    qsizetype headerBytes = 0;
    QList<QPair<QByteArray, QByteArray>> replyHeaders;
    int status = 0;
    qint64 remaining = 0;     // bytes left of the fixed-length body or of the current chunk
    bool untilClose = false;  // the body ends with the connection
    bool noBody = false;
    qint64 announced = -1;  // Content-Length, when the reply gave one and is not inflated
    qint64 delivered = 0;
    std::unique_ptr<Inflater> inflater;
    int redirects = 0;
    bool readPending = false;
};

}  // namespace morvel
