#pragma once
// One HTTP exchange on a connection of its own, made by libcurl and presented as a QNetworkReply:
// the request is written once, and whatever happens then (the connection closed before or during
// the reply, a reply that is not HTTP, a TLS handshake on a plain port, a reset), it is never
// written again. The platform's network access manager resends a request on such failures on its
// own, up to three times, and has no way to turn that off; a sign-in form, a sensor table or a
// settings upload must not reach a server four times.
//
// libcurl runs under the thread's event loop through its multi-socket interface: one multi handle
// per thread, a socket notifier for each socket it watches and one timer for its time-outs. No
// signal of a reply is emitted from inside libcurl; what a step of libcurl brought is announced
// once the step has returned.
//
// What the exchange does:
// - plain HTTP or HTTPS (certificates checked against the system's authorities, or those the
//   request's TLS configuration names, as its peer verification mode says; a failed check ends
//   the exchange);
// - the request's raw headers, "Connection: close", "Accept-Encoding: gzip, deflate" unless the
//   request sets its own, and the body's "Content-Length"; nothing else of libcurl's own headers;
// - proxies: the application's proxy when one is set, otherwise those of the environment
//   (http_proxy, https_proxy, no_proxy), also under the system's proxy configuration; plain HTTP goes to the proxy as an absolute address,
//   HTTPS through a tunnel;
// - a reply framed by its length, by chunks or by the end of the connection; a gzip or deflate
//   body (with the zlib wrapper or without) is inflated by the reply itself, at most kInflateStep
//   bytes at a time: the compressed bytes not yet inflated (one of libcurl's pieces at most) wait
//   in the reply, and libcurl keeps the next piece, until the reader or the next turn of the
//   event loop calls for more; downloadProgress counts the inflated bytes; a body in an encoding
//   the request did not ask for, a corrupt one and one cut short end as errors; a body limit
//   (setBodyLimit) ends the exchange as soon as the inflated bytes pass it;
// - redirects: none is followed under the manual policy; under the same-origin policy one to the
//   same scheme, host and port is followed, as a new exchange to the new address;
// - the reply's read buffer size: with one set, the connection is read no further while that
//   much is waiting to be read, so a fast, endless body waits for its reader;
// - the connection read up to 256 KiB at a time (half the read buffer size, when one is set
//   before the exchange starts), the body handed over in pieces of 16 KiB at most;
// - the request's transfer time-out, when it sets one: no byte for that long ends the exchange.
// Errors are reported with the network error codes of the platform's replies: codes below 100
// for a transfer that broke (a body cut short among them), the HTTP error codes for an answer
// with an error status.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QTimer>

#include <memory>

namespace morvel {

class CurlMulti;

class CurlReply : public QNetworkReply {
    Q_OBJECT
public:
    // Starts at once (from the event loop). The method is sent as given ("GET", "POST", ...).
    CurlReply(QByteArray method, const QNetworkRequest& request, QByteArray body, QObject* parent = nullptr);
    ~CurlReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

    // The most inflated body bytes taken in: past it the exchange ends at once, from inside the
    // transfer, and the reply ends as aborted (after a last downloadProgress that shows the count
    // past the limit). A reply that announces a longer body ends before any of it is read.
    // Zero or less: none.
    void setBodyLimit(qint64 bytes) { bodyLimit = bytes; }

    // The largest header block a reply may have, and the most header names it may use.
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxHeaderNames = 256;
    // The most bytes a compressed body is inflated by in one step.
    static constexpr qint64 kInflateStep = 256 * 1024;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    friend class CurlMulti;
    struct Transfer;
    struct Inflater;
    enum class Stop { none, failed, redirect, limit };

    void begin();
    // Called by libcurl; they only record, never emit.
    size_t takeHeader(const char* data, size_t size);
    size_t takeBody(const char* data, size_t size);
    size_t takeCompressed(const char* data, size_t size);
    void inflateStep();
    bool holdsCompressed() const;
    void endOfBody();
    bool headersComplete();
    bool stopWith(Stop why, NetworkError code = NoError, const QString& text = {});
    // Called by the multi handle once a step of libcurl has returned.
    void announce();
    void announceLater();
    void transferDone(int curlCode);
    void resume();
    void scheduleResume();
    void restart();
    void finishWith(NetworkError code, const QString& text);
    void complete();
    void dropTransfer();
    void touch();
    qint64 unread() const { return outbox.size() - outboxRead; }

    QByteArray method;
    QByteArray requestBody;
    std::unique_ptr<Transfer> transfer;
    std::unique_ptr<Inflater> inflater;  // for a compressed body
    bool foreignEncoding = false;        // the body is in an encoding the request did not ask for
    bool draining = false;               // libcurl is done; compressed bytes wait to be inflated
    QTimer idle;
    QByteArray outbox;  // the body, ready to be read from outboxRead on
    qsizetype outboxRead = 0;
    qsizetype headerBytes = 0;
    QList<QPair<QByteArray, QByteArray>> replyHeaders;
    QByteArray reason;
    int status = 0;
    bool headersDone = false;
    bool metaPending = false;
    bool announceQueued = false;  // the multi handle will call announce() after this step
    qint64 announced = -1;        // Content-Length, when the reply gave one and is not inflated
    qint64 delivered = 0;
    qint64 announcedDelivered = 0;  // delivered as of the last downloadProgress
    qint64 turnBytes = 0;           // taken since the last announcement
    int turnPieces = 0;
    qint64 bodyLimit = 0;
    bool paused = false;
    bool resumePending = false;
    int redirects = 0;
    QUrl redirectTarget;
    Stop stop = Stop::none;
    NetworkError stopCode = NoError;
    QString stopText;
};

}  // namespace morvel
