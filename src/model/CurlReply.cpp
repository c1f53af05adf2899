#include "CurlReply.h"

#include <QHash>
#include <QNetworkProxy>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace morvel {

namespace {

// The most body bytes taken from libcurl between two announcements: past it the transfer waits
// for the next turn of the event loop, so one turn never takes in more than this.
constexpr qint64 kTurnBytes = 1024 * 1024;
// The most pieces taken between two announcements: a body of many tiny chunks costs libcurl's
// work per piece, not per byte.
constexpr int kTurnPieces = 16 * 1024;
// The sizes of libcurl's reads from the connection (its own default is 16 KiB). libcurl takes a
// chunked body apart a whole read at a time, even once the transfer pauses, so a read bounds a
// turn too: 256 KiB of one-byte chunks cost some 3 ms.
constexpr qint64 kMinReadBytes = 16 * 1024;
constexpr qint64 kMaxReadBytes = 256 * 1024;

int defaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The platform replies' error for an answer with an error status.
QNetworkReply::NetworkError errorOfStatus(int status) {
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
    return !name.isEmpty() && !name.contains('\r') && !name.contains('\n') && !name.contains(':') &&
           !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// A header name as HTTP defines it: one or more of the token characters.
bool isToken(const QByteArray& name) {
    if (name.isEmpty()) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127) return false;
        if (std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
    }
    return true;
}

// "12" or, repeated, "12, 12"; any other form (a sign, blanks inside, other characters, values
// that differ) is not a length.
bool parseLength(const QByteArray& text, qint64& length) {
    length = -1;
    for (const QByteArray& v : text.split(',')) {
        const QByteArray digits = v.trimmed();
        if (digits.isEmpty() || digits.size() > 18) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        const qint64 n = digits.toLongLong();
        if (length >= 0 && n != length) return false;
        length = n;
    }
    return length >= 0;
}

// "HTTP/1.1 200 OK": the protocol's name in capitals, a version of two digits, a code of three and
// the reason phrase, if any, after a blank.
bool parseStatusLine(const QByteArray& line, int& code, QByteArray& reason) {
    const auto digit = [&line](qsizetype i) { return i < line.size() && line.at(i) >= '0' && line.at(i) <= '9'; };
    if (!line.startsWith("HTTP/") || !digit(5) || line.size() < 12 || line.at(6) != '.' || !digit(7) ||
        line.at(8) != ' ' || !digit(9) || !digit(10) || !digit(11) || (line.size() > 12 && line.at(12) != ' '))
        return false;
    code = line.mid(9, 3).toInt();
    if (code < 100) return false;
    reason = line.mid(13);
    return true;
}

// Whether the environment sends a request to this host through a proxy, as libcurl decides it:
// a proxy variable for the scheme, and the host not covered by no_proxy.
bool environmentProxies(const QString& scheme, const QString& host) {
    const bool tls = scheme == QLatin1String("https");
    QByteArray proxy = qgetenv(tls ? "https_proxy" : "http_proxy");
    if (proxy.isEmpty() && tls) proxy = qgetenv("HTTPS_PROXY");
    if (proxy.isEmpty()) proxy = qgetenv("all_proxy");
    if (proxy.isEmpty()) proxy = qgetenv("ALL_PROXY");
    if (proxy.isEmpty()) return false;
    QByteArray skip = qgetenv("no_proxy");
    if (skip.isEmpty()) skip = qgetenv("NO_PROXY");
    const QString h = host.toLower();
    for (const QByteArray& item : skip.split(',')) {
        QString pattern = QString::fromLatin1(item.trimmed()).toLower();
        if (pattern == QLatin1String("*")) return false;
        if (pattern.startsWith(QLatin1Char('.'))) pattern.remove(0, 1);
        if (pattern.isEmpty()) continue;
        if (h == pattern || h.endsWith(QLatin1Char('.') + pattern)) return false;
    }
    return true;
}

QString proxyCredentialsText() {
    return QStringLiteral("The proxy asks for a user name and password (407 Proxy Authentication Required)");
}

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The thread's libcurl multi handle under the thread's event loop.
class CurlMulti : public QObject {
public:
    static CurlMulti& forThread() {
        static thread_local std::unique_ptr<CurlMulti> instance;
        if (!instance) instance.reset(new CurlMulti);
        return *instance;
    }
    ~CurlMulti() override {
        for (auto& w : watches) {
            delete w->read;
            delete w->write;
        }
        curl_multi_cleanup(multi);
    }

    void add(CURL* easy) {
        curl_multi_add_handle(multi, easy);
        // libcurl asks for a time-out at once; the transfer starts from the event loop.
    }
    void remove(CURL* easy) { curl_multi_remove_handle(multi, easy); }
    // From a reply's libcurl callback: the reply has news to announce once the step is over.
    void touched(CurlReply* reply) { pending.append(reply); }
    bool inStep() const { return stepping > 0; }
    // After anything that may have run a reply's callbacks outside a step (a resumed transfer).
    void afterStep() {
        const QList<QPointer<CurlReply>> replies = std::exchange(pending, {});
        for (const QPointer<CurlReply>& r : replies)
            if (r) r->announce();
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            CURL* easy = m->easy_handle;
            const CURLcode result = m->data.result;
            CurlReply* reply = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&reply));
            if (reply) reply->transferDone(int(result));
        }
    }

private:
    struct Watch {
        curl_socket_t fd = CURL_SOCKET_BAD;
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    CurlMulti() {
        initialiseCurl();
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    void act(curl_socket_t fd, int events) {
        int running = 0;
        ++stepping;
        curl_multi_socket_action(multi, fd, events, &running);
        --stepping;
        afterStep();
    }

    static int onSocket(CURL*, curl_socket_t fd, int what, void* userp, void* socketp) {
        auto* self = static_cast<CurlMulti*>(userp);
        auto* w = static_cast<Watch*>(socketp);
        if (what == CURL_POLL_REMOVE) {
            if (w) self->drop(w);
            return 0;
        }
        if (!w) {
            auto owned = std::make_unique<Watch>();
            w = owned.get();
            w->fd = fd;
            self->watches.push_back(std::move(owned));
            curl_multi_assign(self->multi, fd, w);
        }
        const bool wantRead = what & CURL_POLL_IN;
        const bool wantWrite = what & CURL_POLL_OUT;
        if (wantRead && !w->read) {
            w->read = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, self);
            connect(w->read, &QSocketNotifier::activated, self, [self, fd] { self->act(fd, CURL_CSELECT_IN); });
        }
        if (wantWrite && !w->write) {
            w->write = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, self);
            connect(w->write, &QSocketNotifier::activated, self, [self, fd] { self->act(fd, CURL_CSELECT_OUT); });
        }
        if (w->read) w->read->setEnabled(wantRead);
        if (w->write) w->write->setEnabled(wantWrite);
        return 0;
    }

    void drop(Watch* w) {
        // The notifier may be the one whose signal is being handled: it goes from the event loop.
        for (QSocketNotifier* n : {w->read, w->write}) {
            if (!n) continue;
            n->setEnabled(false);
            n->disconnect(this);
            n->deleteLater();
        }
        curl_multi_assign(multi, w->fd, nullptr);
        watches.erase(std::find_if(watches.begin(), watches.end(), [w](const auto& p) { return p.get() == w; }));
    }

    static int onTimer(CURLM*, long ms, void* userp) {
        auto* self = static_cast<CurlMulti*>(userp);
        if (ms < 0)
            self->timer.stop();
        else
            self->timer.start(int(std::min<long>(ms, 24L * 3600 * 1000)));
        return 0;
    }

    CURLM* multi = nullptr;
    QTimer timer;
    std::vector<std::unique_ptr<Watch>> watches;
    QList<QPointer<CurlReply>> pending;
    int stepping = 0;
};

struct CurlReply::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    bool proxied = false;

    Transfer() { easy = curl_easy_init(); }
    ~Transfer() {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void header(const QByteArray& line) { headers = curl_slist_append(headers, line.constData()); }

    static size_t onHeader(char* data, size_t size, size_t count, void* userp) {
        return static_cast<CurlReply*>(userp)->takeHeader(data, size * count);
    }
    static size_t onBody(char* data, size_t size, size_t count, void* userp) {
        return static_cast<CurlReply*>(userp)->takeBody(data, size * count);
    }
};

// A gzip or deflate stream inflated from the bytes it is given, a bounded amount at a time.
struct CurlReply::Inflater {
    z_stream z{};
    bool ready = false;
    bool ended = false;  // the stream's end came; anything after it is dropped
    bool begun = false;  // a byte of the body came
    bool mayBeRaw;       // "deflate": the body may be a bare deflate stream, without the wrapper
    QByteArray start;    // the body's first bytes while none has come out, to take it again as bare
    QByteArray held;     // compressed bytes not yet inflated, from heldAt on
    qsizetype heldAt = 0;

    explicit Inflater(bool deflate) : mayBeRaw(deflate) { ready = inflateInit2(&z, 15 + 32) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool holding() const { return heldAt < held.size(); }

    void take(const char* data, qsizetype size) {
        begun = true;
        if (ended) return;
        if (mayBeRaw && z.total_out == 0 && start.size() < kStartBytes)
            start.append(data, std::min(size, kStartBytes - start.size()));
        held.append(data, size);
    }

    // Inflates what is held onto the end of `out`, `room` bytes at most; false for a stream that
    // does not inflate.
    bool run(QByteArray& out, qint64 room, qint64& made) {
        made = 0;
        if (!ready) return false;
        while (holding() && room > 0 && !ended) {
            const qsizetype old = out.size();
            out.resize(old + qsizetype(room));
            const auto in = uInt(held.size() - heldAt);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(held.constData() + heldAt));
            z.avail_in = in;
            z.next_out = reinterpret_cast<Bytef*>(out.data() + old);
            z.avail_out = uInt(room);
            const int rc = inflate(&z, Z_NO_FLUSH);
            const qint64 produced = room - qint64(z.avail_out);
            const qsizetype used = qsizetype(in - z.avail_in);
            out.resize(old + qsizetype(produced));
            if (rc == Z_DATA_ERROR && mayBeRaw && z.total_out == 0 && qsizetype(z.total_in) <= start.size()) {
                // Not a wrapped stream at its start: the body's first bytes again, as bare deflate.
                mayBeRaw = false;
                const QByteArray again = start.left(qsizetype(z.total_in)) + held.mid(heldAt + used);
                if (inflateReset2(&z, -15) != Z_OK) return false;
                held = again;
                heldAt = 0;
                continue;
            }
            heldAt += used;
            made += produced;
            room -= produced;
            if (rc == Z_STREAM_END) {
                ended = true;
                heldAt = held.size();
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                return false;
            } else if (produced == 0 && used == 0) {
                break;
            }
            if (z.total_out > 0) start.clear();
        }
        if (!holding()) {
            held.clear();
            heldAt = 0;
        }
        return true;
    }

    static constexpr qsizetype kStartBytes = 64;
};

CurlReply::CurlReply(QByteArray httpMethod, const QNetworkRequest& request, QByteArray body, QObject* parent)
    : QNetworkReply(parent), method(std::move(httpMethod)), requestBody(std::move(body)) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operationOf(method));
    if (operation() == QNetworkAccessManager::CustomOperation)
        setAttribute(QNetworkRequest::CustomVerbAttribute, method);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    idle.setSingleShot(true);
    connect(&idle, &QTimer::timeout, this, [this] {
        finishWith(TimeoutError, QStringLiteral("No data from %1 for %2 ms").arg(url().host()).arg(idle.interval()));
    });
    QMetaObject::invokeMethod(this, &CurlReply::begin, Qt::QueuedConnection);
}

CurlReply::~CurlReply() { dropTransfer(); }

void CurlReply::begin() {
    if (isFinished()) return;
    const QUrl address = url();
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        finishWith(ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(address.scheme()));
        return;
    }
    if (address.host().isEmpty()) {
        finishWith(HostNotFoundError, QStringLiteral("No host in the address"));
        return;
    }
    auto t = std::make_unique<Transfer>();
    CURL* e = t->easy;
    if (!e) {
        finishWith(UnknownNetworkError, QStringLiteral("The HTTP client could not start"));
        return;
    }
    const QByteArray target = address.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    curl_easy_setopt(e, CURLOPT_URL, target.constData());
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // One connection per request, never taken up again, and the request written on it once.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // The header is sent; the body is inflated here, in bounded steps, not by libcurl.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // libcurl reads the connection into a buffer of this size and hands each read over in pieces
    // of 16 KiB at most: a large buffer costs one wake-up and one receive per read instead of one
    // per 16 KiB. What a paused transfer was not given of a read, libcurl keeps a copy of: with a
    // read buffer size set, the buffer is at most half of it, so that the reply holds no more than
    // one and a half times its read buffer.
    const qint64 readLimit = readBufferSize();
    const qint64 readBytes = readLimit > 0 ? std::clamp(readLimit / 2, kMinReadBytes, kMaxReadBytes) : kMaxReadBytes;
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long(readBytes));

    // Proxies: the application's when it sets one; otherwise libcurl takes those of the
    // environment (http_proxy, https_proxy, no_proxy). Plain HTTP is asked of the proxy by its
    // absolute address, never through a tunnel; HTTPS always goes through one. Under the system's
    // configuration (Qt's default) the application has set none: the system's lookup is not asked
    // (a round trip to its own thread for every request, answering for no address in particular).
    const QNetworkProxy proxy =
        QNetworkProxyFactory::usesSystemConfiguration() ? QNetworkProxy() : QNetworkProxy::applicationProxy();
    if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy) {
        QUrl p;
        p.setScheme(proxy.type() == QNetworkProxy::HttpProxy ? QStringLiteral("http") : QStringLiteral("socks5h"));
        p.setHost(proxy.hostName());
        p.setPort(proxy.port());
        curl_easy_setopt(e, CURLOPT_PROXY, p.toEncoded().constData());
        if (!proxy.user().isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
        }
        t->proxied = true;
    } else {
        t->proxied = environmentProxies(scheme, address.host());
    }
    curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 0L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // TLS: the system's authorities, or those of the request's configuration when it names its
    // own; the peer is checked unless the configuration says not to.
    const QSslConfiguration ssl = request().sslConfiguration();
    const QSslSocket::PeerVerifyMode mode = ssl.peerVerifyMode();
    const bool verify = mode != QSslSocket::VerifyNone && mode != QSslSocket::QueryPeer;
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    const QList<QSslCertificate> authorities = ssl.caCertificates();
    if (verify && authorities != QSslConfiguration::defaultConfiguration().caCertificates()) {
        QByteArray pem;
        for (const QSslCertificate& c : authorities) pem += c.toPem();
        curl_blob blob{pem.data(), size_t(pem.size()), CURL_BLOB_COPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }

    // The request's own headers as built; of libcurl's, only what this exchange promises.
    const QNetworkRequest& r = request();
    bool acceptEncoding = false, contentType = false, accept = false;
    for (const QByteArray& name : r.rawHeaderList()) {
        const QByteArray key = name.trimmed().toLower();
        if (key == "host" || key == "connection" || key == "content-length" || key == "transfer-encoding" ||
            key == "expect")
            continue;
        const QByteArray value = r.rawHeader(name);
        if (!writableHeader(name, value)) continue;
        if (key == "accept-encoding") acceptEncoding = true;
        if (key == "content-type") contentType = true;
        if (key == "accept") accept = true;
        t->header(value.isEmpty() ? name + ';' : name + ": " + value);
    }
    Q_UNUSED(acceptEncoding)  // the request's own replaces libcurl's; gzip and deflate are still inflated
    t->header("Connection: close");
    t->header("Expect:");
    if (!contentType) t->header("Content-Type:");
    if (!accept) t->header("Accept:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    const bool withBody = !requestBody.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (withBody) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, requestBody.constData());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(requestBody.size()));
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    const int timeout = request().transferTimeout();
    if (timeout > 0) {
        idle.setInterval(timeout);
        idle.start();
    }
    transfer = std::move(t);
    CurlMulti::forThread().add(e);
}

size_t CurlReply::takeHeader(const char* data, size_t size) {
    if (stop != Stop::none) return 0;
    touch();
    headerBytes += qsizetype(size);
    QByteArray line(data, qsizetype(size));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (headersDone) {
        // A trailer after the last chunk. Anything that is not a header line is the rest of a
        // body that a malformed chunk size ended too early.
        if (line.isEmpty()) return size;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)) || headerBytes > kMaxHeaderBytes)
            return stopWith(Stop::failed, UnknownNetworkError, QStringLiteral("The reply's chunked body is malformed"))
                       ? size
                       : 0;
        return size;
    }
    if (headerBytes > kMaxHeaderBytes) {
        stopWith(Stop::failed, status ? UnknownNetworkError : ProtocolFailure,
                 QStringLiteral("The reply's header lines are longer than %1 bytes").arg(kMaxHeaderBytes));
        return 0;
    }
    if (status == 0) {
        // The first line of an answer (the first, or the one after an interim answer) is its
        // status line, and nothing else is: libcurl itself takes any line that begins with
        // "HTTP/", in any letters, as "HTTP/1.0 200", and a later line is never a new answer.
        int code = 0;
        if (!parseStatusLine(line, code, reason)) {
            stopWith(Stop::failed, ProtocolFailure, QStringLiteral("The server's reply is not HTTP"));
            return 0;
        }
        if (code == 101) {
            stopWith(Stop::failed, ProtocolFailure,
                     QStringLiteral("The server switched protocols, which this request did not ask for"));
            return 0;
        }
        status = code;
        replyHeaders.clear();
        return size;
    }
    if (line.isEmpty()) {
        if (status < 200) {  // the end of an interim answer ("100 Continue"): a new one follows
            status = 0;
            return size;
        }
        return headersComplete() ? size : 0;
    }
    if (line.at(0) == ' ' || line.at(0) == '\t') {  // an obsolete continuation line
        if (!replyHeaders.isEmpty()) replyHeaders.last().second += ' ' + line.trimmed();
        return size;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line.contains('\0')) {
        stopWith(Stop::failed, UnknownNetworkError, QStringLiteral("The reply has a malformed header line"));
        return 0;
    }
    replyHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size;
}

bool CurlReply::headersComplete() {
    // Repeated headers are joined as one, as the platform's replies give them.
    QHash<QByteArray, qsizetype> index;
    QList<QPair<QByteArray, QByteArray>> joined;
    for (const auto& [name, value] : replyHeaders) {
        const QByteArray key = name.toLower();
        const auto it = index.constFind(key);
        if (it == index.constEnd()) {
            if (joined.size() >= kMaxHeaderNames)
                return stopWith(Stop::failed, UnknownNetworkError,
                                QStringLiteral("The reply has more than %1 different headers").arg(kMaxHeaderNames));
            index.insert(key, joined.size());
            joined.append({name, value});
        } else {
            QByteArray& v = joined[*it].second;
            v += (key == "set-cookie" ? "\n" : ", ") + value;
        }
    }
    replyHeaders.clear();
    for (const auto& [name, value] : joined) setRawHeader(name, value);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason);
    headersDone = true;
    metaPending = true;
    announceLater();

    const bool noBody = method == "HEAD" || status == 204 || status == 304;
    const bool chunkedOrClose = hasRawHeader("Transfer-Encoding");
    qint64 length = -1;
    if (!noBody && !chunkedOrClose && hasRawHeader("Content-Length") &&
        !parseLength(rawHeader("Content-Length"), length))
        return stopWith(Stop::failed, UnknownNetworkError,
                        QStringLiteral("The reply's Content-Length is not a length"));
    QList<QByteArray> codings;
    for (const QByteArray& part : rawHeader("Content-Encoding").toLower().split(',')) {
        const QByteArray coding = part.trimmed();
        if (!coding.isEmpty() && coding != "identity") codings.append(coding);
    }
    inflater.reset();
    foreignEncoding = false;
    if (!noBody && codings.size() == 1 &&
        (codings.first() == "gzip" || codings.first() == "x-gzip" || codings.first() == "deflate"))
        inflater = std::make_unique<Inflater>(codings.first() == "deflate");
    else if (!noBody && !codings.isEmpty())
        foreignEncoding = true;
    // The length of a compressed body is not the length of what it inflates to.
    announced = noBody ? 0 : !codings.isEmpty() ? -1 : length;
    if (bodyLimit > 0 && announced > bodyLimit) return stopWith(Stop::limit);
    // A proxy that wants credentials often closes without reading the request's body: its answer
    // is the outcome, whatever happens to the connection after it.
    if (status == 407) return stopWith(Stop::failed, ProxyAuthenticationRequiredError, proxyCredentialsText());

    if (isRedirect(status) && hasRawHeader("Location")) {
        const QUrl target = url().resolved(QUrl::fromEncoded(rawHeader("Location")));
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, target);
        const QVariant policy = request().attribute(QNetworkRequest::RedirectPolicyAttribute);
        if (policy.isValid() && policy.toInt() == QNetworkRequest::SameOriginRedirectPolicy && target.isValid() &&
            sameOrigin(url(), target)) {
            if (redirects >= request().maximumRedirectsAllowed())
                return stopWith(Stop::failed, TooManyRedirectsError, QStringLiteral("Too many redirects"));
            redirectTarget = target;
            return stopWith(Stop::redirect);
        }
    }
    return true;
}

size_t CurlReply::takeBody(const char* data, size_t size) {
    if (stop != Stop::none) return 0;
    if (size == 0) return 0;
    touch();
    if (foreignEncoding)
        return stopWith(Stop::failed, UnknownNetworkError,
                        QStringLiteral("The reply's body is in an encoding the request did not ask for (%1)")
                            .arg(QString::fromLatin1(rawHeader("Content-Encoding"))))
                   ? size
                   : 0;
    if (inflater) return takeCompressed(data, size);
    if (bodyLimit > 0 && delivered + qint64(size) > bodyLimit) {
        // Past the limit: this piece shows by how much, and the transfer ends here, before
        // any more of the body is read.
        outbox.append(data, qsizetype(size));
        delivered += qint64(size);
        announceLater();
        stopWith(Stop::limit);
        return 0;
    }
    const qint64 limit = readBufferSize();
    const bool turnFull = turnBytes >= kTurnBytes || turnPieces >= kTurnPieces;
    if ((limit > 0 && unread() >= limit) || turnFull) {
        // Taken up again when the reader catches up, or on the next turn of the event loop.
        paused = true;
        if (turnFull) scheduleResume();
        return CURL_WRITEFUNC_PAUSE;
    }
    ++turnPieces;
    outbox.append(data, qsizetype(size));
    delivered += qint64(size);
    turnBytes += qint64(size);
    announceLater();
    return size;
}

size_t CurlReply::takeCompressed(const char* data, size_t size) {
    const qint64 limit = readBufferSize();
    const bool turnFull = turnBytes >= kTurnBytes || turnPieces >= kTurnPieces;
    if (inflater->holding() || (limit > 0 && unread() >= limit) || turnFull) {
        // libcurl keeps this piece until what is held is inflated: taken up again when the
        // reader catches up, or on the next turn of the event loop.
        paused = true;
        if (turnFull) scheduleResume();
        return CURL_WRITEFUNC_PAUSE;
    }
    ++turnPieces;
    inflater->take(data, qsizetype(size));
    inflateStep();
    return stop == Stop::none ? size : 0;
}

// One step: at most kInflateStep bytes, no more than the read buffer has room for, and one byte
// past the body limit at most.
void CurlReply::inflateStep() {
    qint64 room = kInflateStep;
    const qint64 limit = readBufferSize();
    if (limit > 0) room = std::min(room, limit - unread());
    if (bodyLimit > 0) room = std::min(room, bodyLimit - delivered + 1);
    if (room <= 0) return;
    qint64 made = 0;
    const bool ok = inflater->run(outbox, room, made);
    if (made > 0) {
        delivered += made;
        turnBytes += made;
        touch();
        announceLater();
    }
    if (!ok) {
        stopWith(Stop::failed, UnknownNetworkError, QStringLiteral("The reply's compressed body does not inflate"));
        return;
    }
    if (bodyLimit > 0 && delivered > bodyLimit) {
        stopWith(Stop::limit);
        return;
    }
    if (inflater->holding() && (limit <= 0 || unread() < limit)) scheduleResume();
}

bool CurlReply::holdsCompressed() const { return inflater && inflater->holding(); }

void CurlReply::endOfBody() {
    if (inflater && inflater->begun && !inflater->ended) {
        finishWith(RemoteHostClosedError, QStringLiteral("The reply's compressed body ends before its stream does"));
        return;
    }
    complete();
}

bool CurlReply::stopWith(Stop why, NetworkError code, const QString& text) {
    if (stop == Stop::none) {
        stop = why;
        stopCode = code;
        stopText = text;
    }
    return false;
}

void CurlReply::announceLater() {
    if (announceQueued) return;
    announceQueued = true;
    CurlMulti::forThread().touched(this);
}

void CurlReply::announce() {
    turnBytes = 0;
    turnPieces = 0;
    announceQueued = false;
    if (isFinished()) return;
    QPointer<CurlReply> self(this);
    if (metaPending) {
        metaPending = false;
        emit metaDataChanged();
        if (!self || isFinished()) return;
    }
    if (delivered > announcedDelivered || (stop == Stop::limit && announcedDelivered == 0)) {
        announcedDelivered = delivered;
        emit downloadProgress(delivered, announced);
        if (!self || isFinished()) return;
        if (unread() > 0) emit readyRead();
    }
}

void CurlReply::transferDone(int curlCode) {
    if (isFinished()) return;
    const auto code = CURLcode(curlCode);
    long osErrno = 0, connectCode = 0;
    if (transfer) {
        curl_easy_getinfo(transfer->easy, CURLINFO_OS_ERRNO, &osErrno);
        curl_easy_getinfo(transfer->easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    }
    const QString detail = transfer && transfer->error[0] ? QString::fromUtf8(transfer->error)
                                                          : QString::fromUtf8(curl_easy_strerror(code));
    const bool proxied = transfer && transfer->proxied;
    // A reader may delete the reply from a signal of the last announcement.
    QPointer<CurlReply> self(this);
    announce();
    if (!self || isFinished()) return;
    switch (stop) {
    case Stop::redirect:
        restart();
        return;
    case Stop::limit:
        finishWith(OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    case Stop::failed:
        finishWith(stopCode, stopText);
        return;
    case Stop::none:
        break;
    }
    if (code == CURLE_OK) {
        if (!headersDone) {
            finishWith(ProtocolFailure, QStringLiteral("The server's reply ended before its header lines did"));
        } else if (holdsCompressed()) {
            // The rest is inflated step by step; the reply ends once it is.
            draining = true;
            scheduleResume();
        } else {
            endOfBody();
        }
        return;
    }
    if (connectCode == 407) {
        finishWith(ProxyAuthenticationRequiredError, proxyCredentialsText());
        return;
    }
    if (connectCode >= 300) {
        finishWith(ProxyConnectionRefusedError,
                   QStringLiteral("The proxy refused the connection (%1): %2").arg(connectCode).arg(detail));
        return;
    }
    NetworkError error = UnknownNetworkError;
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        error = headersDone ? UnknownNetworkError : ProtocolFailure;
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        error = ProxyNotFoundError;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        error = HostNotFoundError;
        break;
    case CURLE_COULDNT_CONNECT:
        if (proxied)
            error = ProxyConnectionRefusedError;
        else if (osErrno == ECONNREFUSED)
            error = ConnectionRefusedError;
        else if (osErrno == ETIMEDOUT)
            error = TimeoutError;
        else
            error = NetworkSessionFailedError;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        error = TimeoutError;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        error = SslHandshakeFailedError;
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        error = RemoteHostClosedError;
        break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        error = osErrno == ECONNRESET || osErrno == EPIPE ? RemoteHostClosedError : UnknownNetworkError;
        break;
    default:
        error = UnknownNetworkError;
        break;
    }
    finishWith(error, detail);
}

void CurlReply::restart() {
    ++redirects;
    const int oldStatus = status;
    if ((oldStatus == 303 && method != "HEAD") || ((oldStatus == 301 || oldStatus == 302) && method == "POST")) {
        method = "GET";
        requestBody.clear();
        setOperation(QNetworkAccessManager::GetOperation);
    }
    dropTransfer();
    const QUrl target = redirectTarget;
    redirectTarget.clear();
    stop = Stop::none;
    inflater.reset();
    foreignEncoding = false;
    draining = false;
    headersDone = false;
    headerBytes = 0;
    replyHeaders.clear();
    status = 0;
    announced = -1;
    for (const QByteArray& name : rawHeaderList()) setRawHeader(name, QByteArray());
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, QVariant());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QVariant());
    setAttribute(QNetworkRequest::RedirectionTargetAttribute, QVariant());
    setUrl(target);
    QPointer<CurlReply> self(this);
    emit redirected(target);
    if (!self) return;
    QMetaObject::invokeMethod(this, &CurlReply::begin, Qt::QueuedConnection);
}

void CurlReply::complete() {
    const NetworkError code = errorOfStatus(status);
    finishWith(code, code == NoError ? QString()
                                     : QStringLiteral("Error transferring %1 - server replied: %2")
                                           .arg(url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
                                                QString::fromLatin1(reason)));
}

void CurlReply::finishWith(NetworkError code, const QString& text) {
    if (isFinished()) return;
    idle.stop();
    dropTransfer();
    if (code != NoError) setError(code, text);
    setFinished(true);
    if (code != NoError) emit errorOccurred(code);
    emit readChannelFinished();
    emit finished();
}

void CurlReply::dropTransfer() {
    if (!transfer) return;
    CurlMulti::forThread().remove(transfer->easy);
    transfer.reset();
    paused = false;
}

void CurlReply::touch() {
    if (idle.interval() > 0 && idle.isActive()) idle.start();
}

void CurlReply::abort() {
    if (isFinished()) return;
    if (CurlMulti::forThread().inStep()) {
        // Never from inside libcurl: the transfer ends once the step is over.
        QMetaObject::invokeMethod(this, &CurlReply::abort, Qt::QueuedConnection);
        return;
    }
    outbox.clear();
    outboxRead = 0;
    finishWith(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 CurlReply::bytesAvailable() const { return unread() + QNetworkReply::bytesAvailable(); }

void CurlReply::setReadBufferSize(qint64 size) {
    QNetworkReply::setReadBufferSize(size);
    if (paused || holdsCompressed()) scheduleResume();
}

void CurlReply::scheduleResume() {
    if (resumePending) return;
    resumePending = true;
    QMetaObject::invokeMethod(this, &CurlReply::resume, Qt::QueuedConnection);
}

void CurlReply::resume() {
    resumePending = false;
    if (isFinished()) return;
    const qint64 limit = readBufferSize();
    if (holdsCompressed()) {
        if (limit > 0 && unread() >= limit) return;  // the reader is still behind
        turnBytes = 0;
        turnPieces = 0;
        inflateStep();
        QPointer<CurlReply> self(this);
        CurlMulti::forThread().afterStep();  // announces what the step brought
        if (!self || isFinished()) return;
        if (stop != Stop::none) {
            transferDone(int(CURLE_WRITE_ERROR));
            return;
        }
        if (holdsCompressed()) return;  // the step asked for the next, or the reader will
        if (draining) {
            endOfBody();
            return;
        }
    }
    if (!transfer || !paused || draining) return;
    if (limit > 0 && unread() >= limit) return;  // the reader is still behind
    paused = false;
    turnBytes = 0;
    turnPieces = 0;
    CurlMulti& multi = CurlMulti::forThread();
    // What libcurl held back is handed over at once, from inside this call.
    curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
    multi.afterStep();
}

qint64 CurlReply::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, unread());
    if (n <= 0) return isFinished() ? -1 : 0;
    std::memcpy(data, outbox.constData() + outboxRead, size_t(n));
    outboxRead += qsizetype(n);
    // What was read is dropped from the front now and then, not at each read: a large body read
    // in small pieces is copied once, not once per piece.
    if (outboxRead == outbox.size()) {
        outbox.resize(0);  // its memory is kept for the next pieces
        outboxRead = 0;
    } else if (outboxRead >= 256 * 1024 && outboxRead * 2 >= outbox.size()) {
        outbox.remove(0, outboxRead);
        outboxRead = 0;
    }
    // The reader caught up: the transfer goes on, from the event loop.
    if (paused || holdsCompressed()) scheduleResume();
    return n;
}

}  // namespace morvel
