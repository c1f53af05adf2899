/*
 * Implements the fake server. Each incoming request becomes a RecordedRequest, is appended to the
 * log and announced, and then the reply for its method, path and local port is looked up with
 * fallbacks and sent in one of several ways. Replies that outlive the call (silent, endless,
 * trickling, delayed) keep their responder in the held map under a running number. Timers parented
 * to the server find the responder again by that number. A socket that went away is noticed
 * through its QPointer, so late writes are skipped and the entry is dropped.
 */
#include "FakeHttpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <tuple>

namespace morvel::testbed {

namespace {

// Gives the upper-case name that routes are keyed by; any method not listed becomes "UNKNOWN",
// which only a method-less route can answer.
QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

// "+" becomes a blank before percent-decoding, so an encoded plus survives: "a+b%2Bc" becomes "a
// b+c".
QString formDecode(QByteArray text) {
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// Splits on "&", then at the first "=" only. So "k=1=2" gives ("k", "1=2"), a piece without "="
// gives an empty value, and an empty query gives no pairs. The raw query is fully encoded, so
// Latin-1 loses nothing.
QList<QPair<QString, QString>> decodeQuery(const QString& raw) {
    QList<QPair<QString, QString>> items;
    if (raw.isEmpty()) return items;
    for (const QString& piece : raw.split(QLatin1Char('&'))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QByteArray key = (eq < 0 ? piece : piece.left(eq)).toLatin1();
        const QByteArray value = eq < 0 ? QByteArray() : piece.mid(eq + 1).toLatin1();
        items.append({formDecode(key), formDecode(value)});
    }
    return items;
}

}  // namespace

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// When a header repeats, the first one wins.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QList<QByteArray> RecordedRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto& h : headers) names.append(h.first.toLower());
    return names;
}

// Keys compare exactly, case included; a repeated key gives its first value.
QString RecordedRequest::queryValue(const QString& key) const {
    for (const auto& q : query)
        if (q.first == key) return q.second;
    return {};
}

QStringList RecordedRequest::queryKeys() const {
    QStringList keys;
    for (const auto& q : query) keys.append(q.first);
    return keys;
}

CannedReply CannedReply::json(const QByteArray& body, int status) {
    CannedReply r;
    r.status = status;
    r.body = body;
    return r;
}

CannedReply CannedReply::text(const QByteArray& body, int status) {
    // Reuses json() for the status and body, then changes only the content type.
    CannedReply r = json(body, status);
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

CannedReply CannedReply::errorBody(int status) { return text("Error", status); }

CannedReply CannedReply::silent() {
    CannedReply r;
    r.kind = Kind::Silent;
    return r;
}

CannedReply CannedReply::endless(const QByteArray& piece) {
    CannedReply r = json(piece);
    r.kind = Kind::Endless;
    return r;
}

CannedReply CannedReply::after(std::chrono::milliseconds wait) const {
    // Returns a changed copy and leaves this reply as it is, so the modifiers chain on a factory's
    // result.
    CannedReply r = *this;
    r.delay = wait;
    return r;
}

CannedReply CannedReply::trickling(std::chrono::milliseconds interval) const {
    CannedReply r = *this;
    r.trickle = interval;
    return r;
}

// Clamps to at least one byte per piece and one millisecond per interval, so each tick sends
// something and the timer never runs without a pause; trickling() leaves the piece size as it is.
CannedReply CannedReply::streamed(qsizetype piece, std::chrono::milliseconds interval, bool announce) const {
    CannedReply r = *this;
    r.trickle = std::max(interval, std::chrono::milliseconds(1));
    r.tricklePiece = std::max<qsizetype>(piece, 1);
    r.announceLength = announce;
    return r;
}

FakeHttpServer::FakeHttpServer(QObject* parent) : QAbstractHttpServer(parent) {
    // Unrouted requests get 404 "Not found" until setDefaultReply changes it.
    defaultReply = CannedReply::text("Not found", 404);
}

FakeHttpServer::~FakeHttpServer() {
    // Aborting the held sockets drops the connections, so clients waiting on silent or unfinished
    // replies see them closed; the timers are children of the server and go with it.
    for (auto& [id, h] : held)
        if (h.socket) h.socket->abort();
    held.clear();
}

quint16 FakeHttpServer::listenOn(const QHostAddress& address, quint16 port) {
    // listen gives the bound port, or 0 on failure, and then nothing is remembered.
    const quint16 bound = listen(address, port);
    if (bound == 0) return 0;
    // Each successful call adds a port; the address of the latest call is the one kept.
    boundAddress = address;
    ports.append(bound);
    return bound;
}

void FakeHttpServer::stopListening() {
    // Closes and deletes each underlying QTcpServer so its port is free at once and listenOn can
    // be called again.
    for (QTcpServer* server : servers()) {
        server->close();
        delete server;
    }
    boundAddress.clear();
    ports.clear();
}

QUrl FakeHttpServer::baseUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(boundAddress.toString());
    if (!ports.isEmpty()) url.setPort(ports.first());
    return url;
}

void FakeHttpServer::setRoute(const QByteArray& method, const QString& path, const CannedReply& reply, int port) {
    // The method is upper-cased so "get" and "GET" share one key; RouteKey::operator< orders the
    // map by port, then method, then path.
    routes.insert(RouteKey{port, method.toUpper(), path}, reply);
}

void FakeHttpServer::setDefaultReply(const CannedReply& reply) { defaultReply = reply; }

std::optional<CannedReply> FakeHttpServer::route(const QByteArray& method, const QString& path, int port) const {
    // Upper-cases like setRoute but tries no fallback key, so a route set for port 0 is not found
    // when asked for with another port.
    const auto it = routes.constFind(RouteKey{port, method.toUpper(), path});
    if (it == routes.constEnd()) return std::nullopt;
    return *it;
}

QList<RecordedRequest> FakeHttpServer::requestsTo(const QString& path, int port) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : recorded)
        if (r.path == path && (port == 0 || r.port == port)) out.append(r);
    return out;
}

int FakeHttpServer::heldCount() const {
    int n = 0;
    // Counts only silent entries whose socket still exists; a socket deleted meanwhile reads as
    // null through its QPointer.
    for (const auto& [id, h] : held)
        if (h.silent && h.socket) ++n;
    return n;
}

int FakeHttpServer::writingCount() const {
    int n = 0;
    for (const auto& [id, h] : held)
        if (!h.silent && h.socket && h.socket->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

void FakeHttpServer::releaseSilent() {
    // Erases while walking, going on from the iterator that erase returns; entries that are not
    // silent stay.
    for (auto it = held.begin(); it != held.end();) {
        if (!it->second.silent) {
            ++it;
            continue;
        }
        if (it->second.socket) it->second.socket->abort();
        it = held.erase(it);
    }
}

CannedReply FakeHttpServer::replyFor(const QByteArray& method, const QString& path, int port) const {
    // Tries the most specific key first: this port and method, this port with any method, any port
    // with this method, then any port and any method. Example: with only a port-0 route for GET
    // /x, a GET to /x on 8390 misses the first two keys and matches the third. The method comes
    // from methodName, already upper case.
    for (const RouteKey& key : {RouteKey{port, method, path}, RouteKey{port, QByteArray(), path},
                                RouteKey{0, method, path}, RouteKey{0, QByteArray(), path}}) {
        const auto it = routes.constFind(key);
        if (it != routes.constEnd()) return *it;
    }
    return defaultReply;
}

void FakeHttpServer::answer(QHttpServerResponder& responder, const CannedReply& reply) {
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    // Writes the whole reply at once with its content type, adding a Location header only when one
    // is set.
    if (reply.location.isEmpty())
        responder.write(reply.body, {{QByteArrayLiteral("Content-Type"), reply.contentType}}, status);
    else
        responder.write(
            reply.body,
            {{QByteArrayLiteral("Content-Type"), reply.contentType}, {QByteArrayLiteral("Location"), reply.location}},
            status);
}

// Every request is recorded and signalled before its reply is chosen, so a listener sees it even
// when the reply is silent. The branches are tried in order: silent, endless, trickling, delayed,
// then plain.
bool FakeHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    RecordedRequest r;
    r.method = methodName(request.method());
    // The local port lets routes tell apart the ports of one server; it is 0 when there is no
    // socket.
    r.port = socket ? socket->localPort() : 0;
    r.path = request.url().path();
    r.rawQuery = request.url().query(QUrl::FullyEncoded);
    r.query = decodeQuery(r.rawQuery);
    r.headers = request.headers();
    r.body = request.body();
    recorded.append(r);
    emit requestReceived(r);

    const CannedReply reply = replyFor(r.method, r.path, r.port);
    // The responder is made in every case; the branches below either answer with it at once or
    // move it into held so the connection stays open.
    auto responder = std::make_unique<QHttpServerResponder>(makeResponder(request, socket));
    if (reply.kind == CannedReply::Kind::Silent) {
        // Nothing is written: the connection stays open until releaseSilent() or the destructor
        // aborts it.
        held.emplace(nextHeld++, Held{std::move(responder), QPointer<QTcpSocket>(socket), true});
        return true;
    }
    // An endless reply with an empty body falls through to the branches below.
    if (reply.kind == CannedReply::Kind::Endless && !reply.body.isEmpty()) {
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder->writeHeader(QByteArrayLiteral("Content-Type"), reply.contentType);
        // With no Content-Length, "Connection: close" tells the client that the body ends only
        // when the connection does.
        responder->writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
        const int id = nextHeld++;
        held.emplace(id, Held{std::move(responder), QPointer<QTcpSocket>(socket), false});
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id, timer, piece = reply.body] {
            // The entry is gone or the client left: the timer stops and deletes itself, and the
            // entry is dropped.
            const auto it = held.find(id);
            if (it == held.end() || !it->second.socket ||
                it->second.socket->state() != QAbstractSocket::ConnectedState) {
                if (it != held.end()) held.erase(it);
                timer->stop();
                timer->deleteLater();
                return;
            }
            // Keeps about a megabyte queued, so the body goes out as fast as the client reads.
            while (it->second.socket->bytesToWrite() < 1024 * 1024)
                it->second.responder->writeBody(piece.constData(), piece.size());
        });
        // An interval of 0 fires on every pass of the event loop, topping the socket's queue up
        // each time.
        timer->start(0);
        return true;
    }
    // Trickling needs a positive interval and a non-empty body; otherwise the reply goes out as a
    // delayed or plain one.
    if (reply.trickle.count() > 0 && !reply.body.isEmpty()) {
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder->writeHeader(QByteArrayLiteral("Content-Type"), reply.contentType);
        if (reply.announceLength)
            responder->writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
        else
            responder->writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
        const int id = nextHeld++;
        held.emplace(id, Held{std::move(responder), QPointer<QTcpSocket>(socket), false});
        auto* timer = new QTimer(this);
        // The count of bytes sent lives in a shared pointer, so each tick of the copied lambda
        // sees how far the last one got.
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, this,
                [this, id, timer, sent, body = reply.body, piece = reply.tricklePiece, close = !reply.announceLength] {
                    const auto it = held.find(id);
                    if (it == held.end() || !it->second.socket || *sent >= body.size()) {
                        if (it != held.end()) {
                            // A body without a length ends with the connection.
                            if (close && it->second.socket) it->second.socket->disconnectFromHost();
                            held.erase(it);
                        }
                        timer->deleteLater();
                        timer->stop();
                        return;
                    }
                    // Example: a 10-byte body in pieces of 4 goes out as 4, 4 and 2 bytes on three
                    // ticks; the fourth tick finds everything sent and ends.
                    const qsizetype n = std::min(piece, body.size() - *sent);
                    it->second.responder->writeBody(body.constData() + *sent, n);
                    *sent += n;
                });
        timer->start(reply.trickle);
        return true;
    }
    if (reply.delay.count() <= 0) {
        answer(*responder, reply);
        return true;
    }
    // A delayed answer: the responder waits beside the socket; a client that went away meanwhile
    // gets nothing written.
    const int id = nextHeld++;
    held.emplace(id, Held{std::move(responder), QPointer<QTcpSocket>(socket), false});
    QTimer::singleShot(reply.delay, this, [this, id, reply] {
        const auto it = held.find(id);
        if (it == held.end()) return;
        // The entry is moved out before erasing so the responder lives on through answer().
        Held h = std::move(it->second);
        held.erase(it);
        if (h.socket && h.socket->state() == QAbstractSocket::ConnectedState) answer(*h.responder, reply);
    });
    return true;
}

// Answers with the default reply, as an unrouted request is answered.
void FakeHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    answer(responder, defaultReply);
}

}  // namespace morvel::testbed
