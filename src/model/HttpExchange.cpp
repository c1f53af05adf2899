/*
 * Implements a QNetworkReply that speaks HTTP/1.1 directly over a QTcpSocket or QSslSocket. Each
 * connection carries one request (Connection: close), the reply is parsed by a phase machine, gzip
 * or deflate bodies are inflated with zlib, and same-origin redirects are followed. The
 * constructor queues begin(), which connects; sendRequest writes the head and body once the socket
 * is connected or encrypted. readSocket pulls bounded slices into inbox, parse moves them through
 * the status line, headers, body or chunks, and deliver appends the decoded bytes to outbox, which
 * readData hands to the reader. Every ending passes through finishWith, which runs only once.
 */
#include "HttpExchange.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace morvel {

namespace {

// The most taken from the connection per step; less while inflating, so that one step never
// inflates into more than a few megabytes before the reader's cap can end the reply.
constexpr qint64 kReadSlice = 64 * 1024;
constexpr qint64 kInflatedReadSlice = 8 * 1024;

// Used both to connect and to decide whether the Host header must carry the port.
int defaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

QByteArray lowered(const QByteArray& text) { return text.trimmed().toLower(); }

// Only these statuses, together with a Location header, make headersComplete record a redirect
// target.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The platform replies' error for an answer with an error status.
QNetworkReply::NetworkError errorOfStatus(int status) {
    // Statuses without their own entry fall back to the generic client or server error. Statuses
    // from 100 to 399, and from 600 to 999, give NoError, so complete() finishes them without an
    // error.
    switch (status) {
    case 400:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        break;
    }
    if (status >= 400 && status < 500) return QNetworkReply::UnknownContentError;
    if (status >= 500 && status < 600) return QNetworkReply::UnknownServerError;
    return QNetworkReply::NoError;
}

// Any other verb, PATCH for example, is a custom operation, and the constructor stores the verb in
// CustomVerbAttribute.
QNetworkAccessManager::Operation operationOf(const QByteArray& method) {
    if (method == "GET") return QNetworkAccessManager::GetOperation;
    if (method == "HEAD") return QNetworkAccessManager::HeadOperation;
    if (method == "POST") return QNetworkAccessManager::PostOperation;
    if (method == "PUT") return QNetworkAccessManager::PutOperation;
    if (method == "DELETE") return QNetworkAccessManager::DeleteOperation;
    return QNetworkAccessManager::CustomOperation;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

// A header value that could end its line and start another is never written.
bool writableHeader(const QByteArray& name, const QByteArray& value) {
    // A colon in the name is refused too. sendRequest skips any header that fails this check
    // instead of sending it.
    return !name.isEmpty() && !name.contains('\r') && !name.contains('\n') && !name.contains(':') &&
           !value.contains('\r') && !value.contains('\n');
}

}  // namespace

// Holds one zlib inflate stream for the body. ok records whether setup succeeded, and ended stops
// feeding once Z_STREAM_END is seen.
struct HttpExchangeReply::Inflater {
    z_stream stream{};
    bool ok = false;
    bool ended = false;
    bool deflate = false;  // "deflate": with the zlib wrapper, or raw as some servers send it
    bool raw = false;

    explicit Inflater(bool isDeflate) : deflate(isDeflate) {
        // Window bits 15 expect a zlib header; 15+32 lets zlib detect either a gzip or a zlib
        // header.
        ok = inflateInit2(&stream, deflate ? 15 : 15 + 32) == Z_OK;
    }
    ~Inflater() {
        if (ok) inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates the bytes and appends the result; false on a body that does not inflate.
    bool take(const char* data, qsizetype size, QByteArray& out) {
        // A stream that failed to initialise refuses every body, and deliver turns that refusal
        // into a failed reply.
        if (!ok) return false;
        if (ended) return true;  // bytes after the end of the compressed stream are ignored
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = uInt(size);
        char buffer[16 * 1024];
        // The loop runs while input remains or the 16 KiB output buffer came back full, because a
        // full buffer can mean more output is waiting.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            const int rc = inflate(&stream, Z_NO_FLUSH);
            // The raw fallback is tried only before any output, so a stream that breaks midway
            // fails instead of restarting.
            if (rc == Z_DATA_ERROR && deflate && !raw && stream.total_out == 0) {
                // Not zlib-wrapped: start again as raw deflate on the same bytes.
                inflateEnd(&stream);
                stream = z_stream{};
                // Negative window bits select raw deflate, which has no header.
                ok = inflateInit2(&stream, -15) == Z_OK;
                raw = true;
                if (!ok) return false;
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
                stream.avail_in = uInt(size);
                continue;
            }
            // Z_BUF_ERROR is not fatal here; it only means no progress was possible this round.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc == Z_BUF_ERROR) break;  // no progress possible until more input arrives
        } while (stream.avail_in > 0 || stream.avail_out == 0);
        return true;
    }
};

// Opens the device unbuffered, so every read goes straight to readData. begin() is queued, so it
// runs from the event loop after the constructor's caller has returned.
HttpExchangeReply::HttpExchangeReply(QByteArray httpMethod, const QNetworkRequest& request, QByteArray body,
                                     QObject* parent)
    : QNetworkReply(parent), method(std::move(httpMethod)), requestBody(std::move(body)) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operationOf(method));
    if (operation() == QNetworkAccessManager::CustomOperation)
        setAttribute(QNetworkRequest::CustomVerbAttribute, method);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    idle.setSingleShot(true);
    // The idle timer fails the reply when no bytes arrive for the whole transfer timeout; touch()
    // restarts it for each piece.
    connect(&idle, &QTimer::timeout, this, [this] {
        fail(TimeoutError, QStringLiteral("No data from %1 for %2 ms").arg(url().host()).arg(idle.interval()));
    });
    QMetaObject::invokeMethod(this, &HttpExchangeReply::begin, Qt::QueuedConnection);
}

HttpExchangeReply::~HttpExchangeReply() { dropSocket(); }

void HttpExchangeReply::begin() {
    // A reply that was aborted before the queued call ran never connects.
    if (isFinished()) return;
    const QUrl address = url();
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(address.scheme()));
        return;
    }
    if (address.host().isEmpty()) {
        fail(HostNotFoundError, QStringLiteral("No host in the address"));
        return;
    }
    phase = Phase::connecting;
    const quint16 port = quint16(address.port(defaultPort(scheme)));
    QAbstractSocket* s = nullptr;
    if (scheme == QLatin1String("https")) {
        auto* tls = new QSslSocket(this);
        tls->setSslConfiguration(request().sslConfiguration());
        connect(tls, &QSslSocket::encrypted, this, &HttpExchangeReply::sendRequest);
        s = tls;
    } else {
        s = new QTcpSocket(this);
        connect(s, &QAbstractSocket::connected, this, &HttpExchangeReply::sendRequest);
    }
    socket = s;
    // A bounded socket buffer: while the reader is behind, the server is made to wait.
    s->setReadBufferSize(kReadSlice);
    connect(s, &QAbstractSocket::readyRead, this, &HttpExchangeReply::readSocket);
    connect(s, &QAbstractSocket::disconnected, this, &HttpExchangeReply::connectionEnded);
    connect(s, &QAbstractSocket::errorOccurred, this, &HttpExchangeReply::socketFailed);
    // A transfer timeout of 0 or less leaves the idle timer off.
    const int timeout = request().transferTimeout();
    if (timeout > 0) {
        idle.setInterval(timeout);
        idle.start();
    }
    if (auto* tls = qobject_cast<QSslSocket*>(s))
        tls->connectToHostEncrypted(address.host(), port);
    else
        s->connectToHost(address.host(), port);
}

void HttpExchangeReply::sendRequest() {
    // Ignores a late connected or encrypted signal that arrives after a redirect or after the
    // reply has ended.
    if (!socket || phase != Phase::connecting) return;
    const QUrl address = url();
    QByteArray target = address.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (address.hasQuery()) target += '?' + address.query(QUrl::FullyEncoded).toLatin1();

    QByteArray host = address.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const int port = address.port();
    if (port != -1 && port != defaultPort(address.scheme().toLower())) host += ':' + QByteArray::number(port);

    // With Connection: close, no connection is reused, and a body with no length can end at the
    // disconnect.
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    const QNetworkRequest& r = request();
    bool acceptEncoding = false;
    for (const QByteArray& name : r.rawHeaderList()) {
        const QByteArray key = lowered(name);
        // These headers are written only by this code; the caller's values for them are dropped.
        if (key == "host" || key == "connection" || key == "content-length" || key == "transfer-encoding") continue;
        const QByteArray value = r.rawHeader(name);
        if (!writableHeader(name, value)) continue;
        if (key == "accept-encoding") acceptEncoding = true;
        head += name + ": " + value + "\r\n";
    }
    // Without the caller's own Accept-Encoding, gzip and deflate are offered; the Inflater decodes
    // both.
    if (!acceptEncoding) head += "Accept-Encoding: gzip, deflate\r\n";
    // Content-Length is sent for any body, and as 0 for an empty POST, PUT or PATCH.
    if (!requestBody.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH")
        head += "Content-Length: " + QByteArray::number(requestBody.size()) + "\r\n";
    head += "\r\n";
    phase = Phase::statusLine;
    socket->write(head);
    if (!requestBody.isEmpty()) socket->write(requestBody);
    touch();
}

void HttpExchangeReply::readSocket() {
    // Cleared first so that readData or setReadBufferSize can queue another read.
    readPending = false;
    const qsizetype before = delivered;
    while (socket && !isFinished() && phase != Phase::connecting && phase != Phase::done) {
        // Stops while the reader holds a full buffer of unread bytes; readData queues the read
        // again once that falls below the limit.
        const qint64 limit = readBufferSize();
        if (limit > 0 && unread() >= limit) break;  // taken up again when the reader catches up
        const QByteArray piece = socket->read(inflater ? kInflatedReadSlice : kReadSlice);
        if (piece.isEmpty()) break;
        touch();
        inbox.append(piece);
        parse();
    }
    // downloadProgress and readyRead are emitted once per call, not once per slice.
    if (delivered > before) {
        emit downloadProgress(delivered, announced);
        emit readyRead();
    }
    // A counted or chunked body that finished within this data completes here, without waiting for
    // the disconnect.
    if (phase == Phase::done && !isFinished()) complete();
}

void HttpExchangeReply::parse() {
    // Consumes inbox until it is empty, the reply finishes, or a phase needs more bytes. Each case
    // either returns to wait for data or breaks to run the next phase on what is left.
    while (!isFinished() && !inbox.isEmpty()) {
        switch (phase) {
        case Phase::connecting:
        case Phase::done:
            inbox.clear();  // nothing more belongs to this reply
            return;
        case Phase::statusLine:
            // Blank lines before the status line are allowed; anything else must start as HTTP does,
            // so that a TLS handshake or other bytes on a plain port end the exchange at once.
            {
                qsizetype blank = 0;
                while (blank < inbox.size() && (inbox.at(blank) == '\r' || inbox.at(blank) == '\n')) ++blank;
                inbox.remove(0, blank);
                headerBytes += blank;
                if (headerBytes > kMaxHeaderBytes) {
                    fail(ProtocolFailure, QStringLiteral("The server's reply is not HTTP"));
                    return;
                }
            }
            if (inbox.isEmpty()) return;
            // Only the bytes present are compared: a first read of just "HT" passes and waits for
            // more, while any byte that departs from "HTTP/1." fails at once.
            if (!QByteArrayLiteral("HTTP/1.").startsWith(inbox.left(7))) {
                fail(ProtocolFailure, QStringLiteral("The server's reply is not HTTP"));
                return;
            }
            // Falls into the line reader with the phase still statusLine.
            [[fallthrough]];
        case Phase::headers:
        case Phase::trailer:
        case Phase::chunkSize:
        case Phase::chunkEnd: {
            const qsizetype end = inbox.indexOf('\n');
            // With no full line yet, the reply waits for more bytes, unless the partial line
            // already goes past the header cap.
            if (end < 0) {
                if (headerBytes + inbox.size() > kMaxHeaderBytes) {
                    fail(phase == Phase::statusLine ? ProtocolFailure : UnknownNetworkError,
                         QStringLiteral("The reply's header lines are longer than %1 bytes").arg(kMaxHeaderBytes));
                }
                return;
            }
            QByteArray line = inbox.left(end);
            inbox.remove(0, end + 1);
            if (line.endsWith('\r')) line.chop(1);
            // Chunk-size and chunk-end lines reset the count. The cap therefore limits the header
            // block (and the trailers after the last chunk) as a whole, and each chunk line on its
            // own.
            if (phase == Phase::chunkSize || phase == Phase::chunkEnd) {
                headerBytes = 0;
            } else {
                headerBytes += end + 1;
                if (headerBytes > kMaxHeaderBytes) {
                    fail(phase == Phase::statusLine ? ProtocolFailure : UnknownNetworkError,
                         QStringLiteral("The reply's header lines are longer than %1 bytes").arg(kMaxHeaderBytes));
                    return;
                }
            }
            if (!parseHeaderLine(line)) return;
            break;
        }
        case Phase::body:
        case Phase::chunkData: {
            // A body read until close takes all of inbox. A counted body or a chunk takes at most
            // remaining, leaving any extra bytes for the next phase.
            const qsizetype n = untilClose && phase == Phase::body
                                    ? inbox.size()
                                    : qsizetype(std::min<qint64>(remaining, inbox.size()));
            deliver(inbox.constData(), n);
            inbox.remove(0, n);
            // Inflation can fail inside deliver, which finishes the reply.
            if (isFinished()) return;
            if (!(untilClose && phase == Phase::body)) {
                remaining -= n;
                // A counted body ends the reply; a chunk goes on to read the empty line that
                // follows its data.
                if (remaining == 0) phase = phase == Phase::body ? Phase::done : Phase::chunkEnd;
            }
            break;
        }
        }
    }
}

// Returns false once the reply has failed or finished, which stops parse.
bool HttpExchangeReply::parseHeaderLine(const QByteArray& line) {
    switch (phase) {
    case Phase::statusLine: {
        // "HTTP/1.1 200 OK"
        const bool http = line.startsWith("HTTP/1.") && line.size() >= 12 && line.at(8) == ' ';
        bool ok = false;
        const int code = http ? line.mid(9, 3).toInt(&ok) : 0;
        if (!http || !ok || code < 100 || code > 999 || (line.size() > 12 && line.at(12) != ' ')) {
            fail(ProtocolFailure, QStringLiteral("The server's reply is not HTTP"));
            return false;
        }
        if (code == 101) {
            fail(ProtocolFailure, QStringLiteral("The server switched protocols, which this request did not ask for"));
            return false;
        }
        status = code;
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, line.mid(13));
        // Headers from an interim 1xx answer are dropped when the next status line arrives.
        replyHeaders.clear();
        phase = Phase::headers;
        return true;
    }
    case Phase::headers: {
        if (line.isEmpty()) {
            // A status from 100 to 199 loops back to read the final status line.
            if (status < 200) {
                phase = Phase::statusLine;  // an interim answer ("100 Continue"): the real one follows
                return true;
            }
            headersComplete();
            return !isFinished();
        }
        // A continuation line is added to the previous value with a space; with no previous header
        // it is dropped.
        if (line.at(0) == ' ' || line.at(0) == '\t') {  // an obsolete continuation line
            if (!replyHeaders.isEmpty()) replyHeaders.last().second += ' ' + line.trimmed();
            return true;
        }
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with a colon first (an empty name), is malformed.
        if (colon <= 0) {
            fail(UnknownNetworkError, QStringLiteral("The reply has a malformed header line"));
            return false;
        }
        replyHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        return true;
    }
    case Phase::trailer:
        // Trailer lines are ignored until the blank line that ends the body.
        if (line.isEmpty()) phase = Phase::done;
        return true;
    case Phase::chunkSize: {
        const qsizetype semicolon = line.indexOf(';');
        const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
        // At most 15 hex digits keeps the size inside qint64. Extensions after ';' are ignored, so
        // "1a;x=y" gives 26.
        bool ok = !digits.isEmpty() && digits.size() <= 15;
        const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
        if (!ok || size < 0) {
            fail(UnknownNetworkError, QStringLiteral("The reply's chunked body is malformed"));
            return false;
        }
        remaining = size;
        // A zero-size chunk is the last one; only trailers follow it.
        phase = size == 0 ? Phase::trailer : Phase::chunkData;
        return true;
    }
    case Phase::chunkEnd:
        if (!line.isEmpty()) {
            fail(UnknownNetworkError, QStringLiteral("The reply's chunked body is malformed"));
            return false;
        }
        phase = Phase::chunkSize;
        return true;
    default:
        return true;
    }
}

// Turns the collected headers into the reply's raw headers and status attribute, then picks how
// the body is framed. HEAD, 204 and 304 have no body. Transfer-Encoding ending in "chunked" reads
// chunks, and any other Transfer-Encoding reads until close. Otherwise a Content-Length counts the
// bytes, and with no length the body is read until close.
void HttpExchangeReply::headersComplete() {
    // Repeated headers are joined as one, as the platform's replies give them.
    QList<QPair<QByteArray, QByteArray>> joined;
    for (const auto& [name, value] : replyHeaders) {
        // Names are matched without regard to case. Set-Cookie values are joined with a newline,
        // all others with ", ".
        auto it = std::find_if(joined.begin(), joined.end(),
                               [&name](const auto& h) { return lowered(h.first) == lowered(name); });
        if (it == joined.end())
            joined.append({name, value});
        else
            it->second += (lowered(name) == "set-cookie" ? "\n" : ", ") + value;
    }
    for (const auto& [name, value] : joined) setRawHeader(name, value);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);

    const QByteArray transferEncoding = lowered(rawHeader("Transfer-Encoding"));
    const QByteArray contentEncoding = lowered(rawHeader("Content-Encoding"));
    noBody = method == "HEAD" || status == 204 || status == 304;
    untilClose = false;
    qint64 length = -1;
    // Transfer-Encoding takes precedence over Content-Length.
    if (!noBody && !transferEncoding.isEmpty()) {
        if (transferEncoding.endsWith("chunked"))
            phase = Phase::chunkSize;
        else
            untilClose = true;
    } else if (!noBody && hasRawHeader("Content-Length")) {
        // "12" or, repeated, "12, 12"; any other form is not a length.
        const QList<QByteArray> values = rawHeader("Content-Length").split(',');
        for (const QByteArray& v : values) {
            bool ok = false;
            const QByteArray digits = v.trimmed();
            // At most 18 digits keeps toLongLong from overflowing. "12, 12" gives 12, while "12,
            // 13", "-1" and "+12" all fail.
            const qint64 n = digits.size() <= 18 ? digits.toLongLong(&ok) : -1;
            if (!ok || n < 0 || (length >= 0 && n != length) || digits.startsWith('+')) {
                fail(UnknownNetworkError, QStringLiteral("The reply's Content-Length is not a length"));
                return;
            }
            length = n;
        }
        remaining = length;
        // A length of 0 ends the body at once.
        phase = length == 0 ? Phase::done : Phase::body;
    } else if (!noBody) {
        untilClose = true;
    }
    if (untilClose) phase = Phase::body;
    if (noBody) phase = Phase::done;
    if (!noBody && (contentEncoding == "gzip" || contentEncoding == "x-gzip" || contentEncoding == "deflate"))
        inflater = std::make_unique<Inflater>(contentEncoding == "deflate");
    // When the body is inflated its final size is unknown, so downloadProgress reports a total of
    // -1.
    announced = inflater ? -1 : length;

    // The target is resolved against the current URL, so a relative Location works. When
    // followRedirect declines, the 3xx reply finishes normally with its body and the target
    // attribute set.
    if (isRedirect(status) && hasRawHeader("Location")) {
        const QUrl target = url().resolved(QUrl::fromEncoded(rawHeader("Location")));
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, target);
        if (followRedirect()) return;
    }
    emit metaDataChanged();
}

void HttpExchangeReply::deliver(const char* data, qsizetype size) {
    if (size <= 0) return;
    const qsizetype before = outbox.size();
    if (inflater) {
        if (!inflater->take(data, size, outbox)) {
            fail(UnknownNetworkError, QStringLiteral("The reply's compressed body cannot be inflated"));
            return;
        }
    } else {
        outbox.append(data, size);
    }
    // delivered counts the decoded bytes added to outbox, so progress reflects what the reader
    // receives.
    delivered += outbox.size() - before;
}

// Follows only when the request asks for SameOriginRedirectPolicy and the target has the same
// scheme, host and port. Returns true when it took over (restarted or failed), so headersComplete
// emits no metaDataChanged.
bool HttpExchangeReply::followRedirect() {
    const QVariant policy = request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    const QUrl target = attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!policy.isValid() || policy.toInt() != QNetworkRequest::SameOriginRedirectPolicy) return false;
    if (!target.isValid() || !sameOrigin(url(), target)) return false;
    if (redirects >= request().maximumRedirectsAllowed()) {
        fail(TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return true;
    }
    ++redirects;
    // A 303 turns any method except HEAD into a GET without a body; 301 and 302 do so only for
    // POST. A 307 or 308 sends the same method and body again.
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        method = "GET";
        requestBody.clear();
        setOperation(QNetworkAccessManager::GetOperation);
    }
    dropSocket();
    inbox.clear();
    replyHeaders.clear();
    inflater.reset();
    headerBytes = 0;
    // Each header of the previous answer is cleared by setting an empty value.
    for (const QByteArray& name : rawHeaderList()) setRawHeader(name, QByteArray());
    status = 0;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, QVariant());
    setAttribute(QNetworkRequest::RedirectionTargetAttribute, QVariant());
    setUrl(target);
    emit redirected(target);
    QMetaObject::invokeMethod(this, &HttpExchangeReply::begin, Qt::QueuedConnection);
    // Setting connecting at once makes readSocket and parse ignore bytes until the queued begin()
    // connects again.
    phase = Phase::connecting;
    return true;
}

// Drains what the socket still holds, ignoring the reader's buffer limit, then ends the reply. A
// body read until close, or a reply already parsed to the end, completes; anything else fails as
// closed too early.
void HttpExchangeReply::connectionEnded() {
    if (isFinished()) return;
    // What the connection still holds belongs to the reply.
    if (socket && phase != Phase::connecting) {
        while (!isFinished()) {
            const QByteArray piece = socket->read(kReadSlice);
            if (piece.isEmpty()) break;
            inbox.append(piece);
            const qsizetype before = delivered;
            parse();
            if (delivered > before) {
                emit downloadProgress(delivered, announced);
                emit readyRead();
            }
        }
    }
    if (isFinished()) return;
    if (phase == Phase::body && untilClose) phase = Phase::done;
    if (phase == Phase::done) {
        complete();
        return;
    }
    // A close before any status line gives "Connection closed"; a later close gives the longer
    // message.
    fail(RemoteHostClosedError, phase == Phase::statusLine && status == 0
                                    ? QStringLiteral("Connection closed")
                                    : QStringLiteral("Connection closed before the reply was complete"));
}

void HttpExchangeReply::socketFailed(QAbstractSocket::SocketError error) {
    if (isFinished()) return;
    // A close by the server goes through connectionEnded, so a body read until close can still
    // complete.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        connectionEnded();
        return;
    }
    const QString text = socket ? socket->errorString() : QString();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefusedError, text);
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFoundError, text);
        break;
    case QAbstractSocket::SocketTimeoutError:
        fail(TimeoutError, text);
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        fail(SslHandshakeFailedError, text);
        break;
    case QAbstractSocket::NetworkError:
        fail(NetworkSessionFailedError, text);
        break;
    default:
        fail(UnknownNetworkError, text);
        break;
    }
}

void HttpExchangeReply::fail(NetworkError code, const QString& text) { finishWith(code, text); }

void HttpExchangeReply::complete() {
    // Any 4xx or 5xx status finishes as an error. Its text shows the URL without user info or
    // query, and the reason phrase.
    const NetworkError code = errorOfStatus(status);
    finishWith(code, code == NoError ? QString()
                                     : QStringLiteral("Error transferring %1 - server replied: %2")
                                           .arg(url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
                                                attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
}

// Runs only once. The timer is stopped and the socket dropped before any signal is emitted, and
// the error is set before finished.
void HttpExchangeReply::finishWith(NetworkError code, const QString& text) {
    if (isFinished()) return;
    phase = Phase::done;
    idle.stop();
    dropSocket();
    if (code != NoError) setError(code, text);
    setFinished(true);
    if (code != NoError) emit errorOccurred(code);
    emit readChannelFinished();
    emit finished();
}

// The member is cleared and the signals disconnected before abort(), so nothing from that socket
// reaches this reply again. Deletion is deferred, since this can run inside one of the socket's
// own signals.
void HttpExchangeReply::dropSocket() {
    if (!socket) return;
    QAbstractSocket* s = socket;
    socket = nullptr;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

// Restarts the idle timer only while it is running, so after finishWith stops it, nothing starts
// it again.
void HttpExchangeReply::touch() {
    if (idle.interval() > 0 && idle.isActive()) idle.start();
}

void HttpExchangeReply::abort() {
    if (isFinished()) return;
    // Undelivered bytes are discarded, so readData returns -1 at once.
    outbox.clear();
    outboxRead = 0;
    finishWith(OperationCanceledError, QStringLiteral("Operation canceled"));
}

// Counts the decoded bytes not yet read, plus whatever the base class buffers.
qint64 HttpExchangeReply::bytesAvailable() const { return unread() + QNetworkReply::bytesAvailable(); }

// Each change of limit queues one read, so raising the limit resumes a stalled connection.
void HttpExchangeReply::setReadBufferSize(qint64 size) {
    QNetworkReply::setReadBufferSize(size);
    if (socket && !readPending) {
        readPending = true;
        QMetaObject::invokeMethod(this, &HttpExchangeReply::readSocket, Qt::QueuedConnection);
    }
}

qint64 HttpExchangeReply::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, unread());
    // -1 once the reply is finished and drained marks the end of data; 0 means more may come.
    if (n <= 0) return isFinished() ? -1 : 0;
    std::memcpy(data, outbox.constData() + outboxRead, size_t(n));
    outboxRead += qsizetype(n);
    // What was read is dropped from the front now and then, not at each read: a large body read
    // in small pieces is copied once, not once per piece.
    if (outboxRead == outbox.size()) {
        outbox.clear();
        outboxRead = 0;
    } else if (outboxRead >= 256 * 1024 && outboxRead * 2 >= outbox.size()) {
        outbox.remove(0, outboxRead);
        outboxRead = 0;
    }
    // The reader caught up: the connection is read on, from the event loop.
    const qint64 limit = readBufferSize();
    if (socket && !readPending && limit > 0 && unread() < limit) {
        readPending = true;
        QMetaObject::invokeMethod(this, &HttpExchangeReply::readSocket, Qt::QueuedConnection);
    }
    return n;
}

}  // namespace morvel
