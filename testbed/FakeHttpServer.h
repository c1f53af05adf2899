#pragma once
// A fake HTTP server on loopback for the tests and the demo. It records every request (method,
// local port, path, raw and decoded query, headers, body) and answers each route with a canned
// reply: a status and body, the body "Error", a reply after a delay, a body that never ends, or
// nothing at all (the request is kept open until the server goes away or releaseSilent() is
// called).

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QHttpServerResponder;
class QTcpSocket;

namespace morvel::testbed {

struct RecordedRequest {
    QByteArray method;  // "GET", "POST", ...
    int port = 0;       // the local port the request came in on
    QString path;       // decoded path
    QString rawQuery;   // the query exactly as it travelled (percent-encoded)
    // The query decoded as a server decodes forms: "+" is a blank, then percent-decoding (UTF-8).
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;  // case-insensitive; "" when absent
    QList<QByteArray> headerNames() const;            // lower case, in order
    QString queryValue(const QString& key) const;     // the first value of the key, "" when absent
    QStringList queryKeys() const;
};

struct CannedReply {
    enum class Kind { Reply, Silent, Endless };

    Kind kind = Kind::Reply;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray location;  // a "Location" header, for redirects
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds trickle{0};  // when set, the body goes out one piece per interval
    qsizetype tricklePiece = 1;            // the bytes of each piece
    bool announceLength = true;            // false: no Content-Length; the body ends when the connection closes

    static CannedReply json(const QByteArray& body, int status = 200);
    static CannedReply text(const QByteArray& body, int status = 200);
    // The body "Error" with status 200, as the device server answers a failed call.
    static CannedReply errorBody(int status = 200);
    // Never answers.
    static CannedReply silent();
    // Sends the status and headers, then a body without a length that never ends: the given piece
    // again and again, as fast as the connection takes it, until the client goes away.
    static CannedReply endless(const QByteArray& piece = QByteArray(64 * 1024, '['));
    CannedReply after(std::chrono::milliseconds wait) const;
    // Sends the status and headers at once, then the body one byte per interval: a reply that is
    // never idle for long but takes long as a whole.
    CannedReply trickling(std::chrono::milliseconds interval) const;
    // Sends the status and headers at once, then the body in pieces of the given size, one per
    // interval; without a length (when announceLength is false) the connection is closed after
    // the last piece.
    CannedReply streamed(qsizetype piece, std::chrono::milliseconds interval, bool announceLength = true) const;
};

class FakeHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on address:port (0 picks a free port); gives the port, or 0 when it cannot listen.
    quint16 listenOn(const QHostAddress& address, quint16 port = 0);
    // Stops listening on every port and forgets the address; the server can listen again.
    void stopListening();
    // "http://<address>:<first port>".
    QUrl baseUrl() const;
    QHostAddress address() const { return boundAddress; }

    // Answers method (empty: any) and path on the given local port (0: any port). A later route for
    // the same key replaces the earlier one. Requests without a route get the default reply
    // (404 with the body "Not found" unless set).
    void setRoute(const QByteArray& method, const QString& path, const CannedReply& reply, int port = 0);
    void setDefaultReply(const CannedReply& reply);
    // The reply set for exactly this method, path and port (no fallback to other keys), or none.
    std::optional<CannedReply> route(const QByteArray& method, const QString& path, int port = 0) const;

    QList<RecordedRequest> requests() const { return recorded; }
    // The requests for this path (and port, unless 0), in order.
    QList<RecordedRequest> requestsTo(const QString& path, int port = 0) const;
    void clearRequests() { recorded.clear(); }

    // Requests held open by silent routes; releaseSilent() drops them (the clients see the
    // connection closed).
    int heldCount() const;
    void releaseSilent();
    // Endless, trickling and delayed answers still being written on an open connection.
    int writingCount() const;

signals:
    void requestReceived(const morvel::testbed::RecordedRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Held {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        bool silent = false;
    };

    CannedReply replyFor(const QByteArray& method, const QString& path, int port) const;
    void answer(QHttpServerResponder& responder, const CannedReply& reply);

    struct RouteKey {
        int port;
        QByteArray method;
        QString path;
        bool operator<(const RouteKey& o) const {
            return std::tie(port, method, path) < std::tie(o.port, o.method, o.path);
        }
    };
    QMap<RouteKey, CannedReply> routes;
    CannedReply defaultReply;
    QList<RecordedRequest> recorded;
    std::map<int, Held> held;  // silent and delayed answers, by a running number
    int nextHeld = 0;
    QHostAddress boundAddress;
    QList<quint16> ports;
};

}  // namespace morvel::testbed
