// One request, one exchange: whatever the server does (a TLS handshake or other bytes on a plain
// port, a connection closed before the reply or reset inside it, a short body, silence, a huge
// error), the request reaches it once and the reply ends with an error its caller can tell; the
// body of a good reply comes whole whatever its framing (length, chunks, the connection's end,
// gzip or deflate with the compressed length announced); a slow reader holds the connection back;
// a reply let go at any moment of its transfer, or an application quit during one, is safe.
#include "FakeHttpServer.h"
#include "FaultServer.h"
#include "model/AuthHttpClient.h"
#include "model/CurlReply.h"
#include "model/ReplySizeLimit.h"

#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <zlib.h>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeHttpServer;
using morvel::testbed::Fault;
using morvel::testbed::FaultServer;

Q_DECLARE_METATYPE(morvel::testbed::Fault)

namespace {

// How the caller sees the end of a reply.
enum class Seen {
    noAnswer,  // no status line: the server never answered in HTTP
    cutShort,  // a status, then the transfer broke (an error below 100)
    answered,  // a status and a whole body
};

Seen seenAs(const QNetworkReply& reply) {
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return Seen::noAnswer;
    if (reply.error() != QNetworkReply::NoError && reply.error() < QNetworkReply::ProxyConnectionRefusedError)
        return Seen::cutShort;
    return Seen::answered;
}

QByteArray compressed(const QByteArray& data, int windowBits) {
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&s, uLong(data.size()))) + 64, Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

QByteArray bodyOf(qsizetype size) {
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) body[i] = char('a' + (i * 7 + i / 251) % 26);
    return body;
}

QByteArray chunked(const QByteArray& body, qsizetype piece) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const QByteArray part = body.mid(at, piece);
        out += QByteArray::number(part.size(), 16) + ";ext=1\r\n" + part + "\r\n";
    }
    return out + "0\r\nX-Trailer: yes\r\n\r\n";
}

QByteArray head(const QByteArray& headers) { return "HTTP/1.1 200 OK\r\n" + headers + "\r\n"; }

// A gzip stream of that many zero bytes: a few hundred times smaller than what it inflates to.
QByteArray gzippedZeros(qint64 size) {
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    for (qint64 left = size; left >= 0;) {
        const qint64 n = std::min<qint64>(left, zeros.size());
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        s.avail_in = uInt(n);
        left -= n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            s.next_out = reinterpret_cast<Bytef*>(buffer);
            s.avail_out = sizeof buffer;
            deflate(&s, flush);
            out.append(buffer, qsizetype(sizeof buffer - s.avail_out));
        } while (s.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&s);
    return out;
}

// Header names of three letters: 17,576 different ones.
QByteArray headerLines(int count, bool sameName) {
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        if (sameName) {
            out += "a:1\r\n";
            continue;
        }
        const char name[] = {char('a' + i % 26), char('a' + i / 26 % 26), char('a' + i / 676 % 26), 0};
        out += QByteArray(name) + ":\r\n";
    }
    return out;
}

// Set in the environment of a process that quits during a transfer: how, and from where.
const char kQuitCase[] = "MORVEL_HTTP_QUIT_CASE";
const char kQuitUrl[] = "MORVEL_HTTP_QUIT_URL";

// The process of one quit case: a fast, endless body, and the application quit at its first piece,
// with the reply torn down before the application object or left to outlive it.
int quitDuringTransfer(int argc, char** argv) {
    const QByteArray how = qgetenv(kQuitCase);
    auto* app = new QCoreApplication(argc, argv);
    auto* client = new AuthHttpClient([] { return QString(); }, [] { return QString(); });
    QNetworkReply* reply = client->get(QNetworkRequest(QUrl(QString::fromLatin1(qgetenv(kQuitUrl)))));
    if (how.contains("held back")) reply->setReadBufferSize(64 * 1024);
    QObject::connect(reply, &QNetworkReply::readyRead, app, [reply] {
        if (reply->bytesAvailable() > 0) QCoreApplication::quit();
    });
    app->exec();
    if (!reply->isRunning()) return 2;
    if (how.contains("outlives")) {
        delete app;
        delete client;
    } else {
        delete client;
        delete app;
    }
    std::printf("quit cleanly\n");
    return 0;
}

}  // namespace

// The server listening on loopback with an endless body at /endless: its address, or none.
static QUrl serveEndless(FakeHttpServer& server) {
    if (server.listenOn(QHostAddress::LocalHost, 0) == 0) return {};
    server.setRoute("GET", QStringLiteral("/endless"), CannedReply::endless());
    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/endless"));
    return url;
}

class TestHttpExchange : public QObject {
    Q_OBJECT

    QString host;
    std::unique_ptr<AuthHttpClient> client;

    QUrl urlOf(const FaultServer& server, const QString& path = QStringLiteral("/api/x")) const {
        QUrl url(server.baseUrl());
        url.setPath(path);
        return url;
    }

    // The server answers every request with the raw bytes, then closes the connection.
    static bool answersWith(FaultServer& server, const QByteArray& raw) {
        if (!server.listen(QHostAddress::LocalHost)) return false;
        server.setFault(Fault::raw);
        server.setRawReply(raw);
        return true;
    }

private slots:
    void initTestCase() {
        client = std::make_unique<AuthHttpClient>([] { return QStringLiteral("jwt"); }, [this] { return host; });
    }

    void eachFaultEndsWithOneRequest_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("seen");
        const struct {
            const char* name;
            Fault fault;
            Seen seen;
        } rows[] = {
            {"TLS handshake on a plain port", Fault::tlsHandshake, Seen::noAnswer},
            {"bytes that are not HTTP", Fault::garbage, Seen::noAnswer},
            {"closed before the reply", Fault::closeBeforeReply, Seen::noAnswer},
            {"reset inside the body", Fault::resetMidBody, Seen::cutShort},
            {"body shorter than announced", Fault::shorterBody, Seen::cutShort},
            {"error status with a huge body", Fault::hugeError, Seen::answered},
            {"redirect to another host", Fault::redirectElsewhere, Seen::answered},
        };
        for (const auto& row : rows)
            for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST")})
                QTest::addRow("%s, %s", row.name, method.constData()) << row.fault << method << int(row.seen);
    }

    void eachFaultEndsWithOneRequest() {
        QFETCH(Fault, fault);
        QFETCH(QByteArray, method);
        QFETCH(int, seen);
        FaultServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        server.setFault(fault);
        server.setHugeBytes(4 * 1024 * 1024);
        QPointer<QNetworkReply> reply =
            client->send(method, QNetworkRequest(urlOf(server)), method == "POST" ? "[{\"id\":\"0001\"}]" : "");
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        // A resend would come at once; give it the time to show.
        QTest::qWait(200);
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(int(seenAs(*reply)), seen);
        if (seen == int(Seen::noAnswer)) QVERIFY(reply->error() != QNetworkReply::NoError);
        if (fault == Fault::hugeError) {
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
            QCOMPARE(reply->error(), QNetworkReply::InternalServerError);
        }
        if (fault == Fault::redirectElsewhere)
            QCOMPARE(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().host(),
                     QStringLiteral("192.0.2.1"));
        delete reply;
    }

    // Silence and a trickle end only by the caller: an abort ends them, once, with nothing resent.
    void silentAndTricklingRepliesEndByAbort_data() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("silent") << Fault::silent;
        QTest::newRow("trickle") << Fault::trickle;
    }
    void silentAndTricklingRepliesEndByAbort() {
        QFETCH(Fault, fault);
        FaultServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        server.setFault(fault);
        server.setBody(QByteArray(5000, 'x'));
        server.setTrickleInterval(50ms);
        QPointer<QNetworkReply> reply = client->post(QNetworkRequest(urlOf(server)), "[]");
        QTRY_COMPARE(server.requestCount(), 1);
        QTest::qWait(300);
        QVERIFY(reply->isRunning());
        reply->abort();
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QTest::qWait(100);
        QCOMPARE(server.requestCount(), 1);
        delete reply;
    }

    void bodyComesWholeWhateverItsFraming_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("body");
        const QByteArray body = bodyOf(300 * 1024 + 17);
        const QByteArray gz = compressed(body, 15 + 16);
        const QByteArray zl = compressed(body, 15);
        const QByteArray rawDeflate = compressed(body, -15);
        QTest::newRow("length") << head("Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body << body;
        QTest::newRow("chunks with extensions and a trailer")
            << head("Transfer-Encoding: chunked\r\n") + chunked(body, 7000) << body;
        QTest::newRow("the connection's end") << head("") + body << body;
        QTest::newRow("gzip, the compressed length announced")
            << head("Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(gz.size()) + "\r\n") + gz << body;
        QTest::newRow("deflate with the zlib wrapper")
            << head("Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(zl.size()) + "\r\n") + zl
            << body;
        QTest::newRow("raw deflate") << head("Content-Encoding: deflate\r\n") + rawDeflate << body;
        QTest::newRow("gzip in chunks") << head("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n") +
                                               chunked(gz, 999)
                                        << body;
        QTest::newRow("x-gzip") << head("Content-Encoding: x-gzip\r\n") + gz << body;
        QTest::newRow("raw deflate in one-byte chunks")
            << head("Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n") + chunked(rawDeflate, 1) << body;
        QTest::newRow("deflate with the zlib wrapper in one-byte chunks")
            << head("Content-Encoding: Deflate\r\nTransfer-Encoding: chunked\r\n") + chunked(zl, 1) << body;
        // Inflated over many steps after the server is done: the reply ends once all of it is.
        const QByteArray zeros(8 * 1024 * 1024, '\0');
        QTest::newRow("gzip of many steps in one piece")
            << head("Content-Encoding: gzip\r\n") + gzippedZeros(zeros.size()) << zeros;
        QTest::newRow("an empty gzip body")
            << head("Content-Encoding: gzip\r\nContent-Length: 0\r\n") << QByteArray("");
        QTest::newRow("an interim answer first")
            << "HTTP/1.1 100 Continue\r\n\r\n" + head("Content-Length: 5\r\n") + "hello" << QByteArray("hello");
        QTest::newRow("more bytes than announced: the announced ones")
            << head("Content-Length: 5\r\n") + "helloEXTRA" << QByteArray("hello");
        QTest::newRow("no body for 204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << QByteArray();
    }

    void bodyComesWholeWhateverItsFraming() {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, body);
        FaultServer server;
        QVERIFY(answersWith(server, raw));
        QPointer<QNetworkReply> reply = client->get(QNetworkRequest(urlOf(server)));
        QByteArray got;
        connect(reply.data(), &QNetworkReply::readyRead, this, [&] { got += reply->readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        got += reply->readAll();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(got.size(), body.size());
        QVERIFY(got == body);
        QCOMPARE(server.requestCount(), 1);
        delete reply;
    }

    void brokenRepliesEndAsErrors_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("seen");
        QTest::newRow("chunk size not hexadecimal") << head("Transfer-Encoding: chunked\r\n") + "zz\r\nabc\r\n0\r\n\r\n"
                                                    << int(Seen::cutShort);
        QTest::newRow("chunk not ended by a line end")
            << head("Transfer-Encoding: chunked\r\n") + "3\r\nabcdef\r\n0\r\n\r\n"
            << int(Seen::cutShort);
        QTest::newRow("chunks cut short")
            << head("Transfer-Encoding: chunked\r\n") + "10\r\nabc" << int(Seen::cutShort);
        // Chunk sizes with a sign or a "0x": the body would end early, a cut reply taken as whole.
        QTest::newRow("chunk size -0 after a chunk")
            << head("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n-0\r\n\r\n"
            << int(Seen::cutShort);
        QTest::newRow("chunk size 0x5 before more chunks")
            << head("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0x5\r\nworld\r\n0\r\n\r\n"
            << int(Seen::cutShort);
        QTest::newRow("chunk size +5") << head("Transfer-Encoding: chunked\r\n") + "+5\r\nhello\r\n0\r\n\r\n"
                                       << int(Seen::cutShort);
        QTest::newRow("length -0") << head("Content-Length: -0\r\n") << int(Seen::noAnswer);
        QTest::newRow("length +5") << head("Content-Length: +5\r\n") + "hello" << int(Seen::cutShort);
        QTest::newRow("length with a blank inside")
            << head("Content-Length: 1 0\r\n") + "0123456789" << int(Seen::cutShort);
        QTest::newRow("NUL in a header value")
            << head(QByteArray("X-Note: a\0b\r\nContent-Length: 2\r\n", 32)) + "ok" << int(Seen::noAnswer);
        QTest::newRow("length not a number") << head("Content-Length: 12abc\r\n") + "abc" << int(Seen::cutShort);
        QTest::newRow("two lengths that differ") << head("Content-Length: 3, 4\r\n") + "abcd" << int(Seen::cutShort);
        QTest::newRow("gzip that does not inflate")
            << head("Content-Encoding: gzip\r\nContent-Length: 9\r\n") + "not gzip!" << int(Seen::cutShort);
        const QByteArray gz = compressed(bodyOf(100 * 1024), 15 + 16);
        const QByteArray zeros = gzippedZeros(8 * 1024 * 1024);
        QByteArray wrongCheck = gz, corrupt = gz;
        wrongCheck[wrongCheck.size() - 6] = char(wrongCheck.at(wrongCheck.size() - 6) ^ 0x40);
        for (qsizetype i = corrupt.size() / 2; i < corrupt.size() / 2 + 8; ++i) corrupt[i] = char(~corrupt.at(i));
        QTest::newRow("gzip cut short") << head("Content-Encoding: gzip\r\n") + gz.left(gz.size() / 2)
                                        << int(Seen::cutShort);
        QTest::newRow("gzip cut short after many steps")
            << head("Content-Encoding: gzip\r\n") + zeros.left(zeros.size() - 12) << int(Seen::cutShort);
        QTest::newRow("gzip with a wrong check")
            << head("Content-Encoding: gzip\r\n") + wrongCheck << int(Seen::cutShort);
        QTest::newRow("gzip corrupt in its middle")
            << head("Content-Encoding: gzip\r\n") + corrupt << int(Seen::cutShort);
        QTest::newRow("deflate neither wrapped nor bare")
            << head("Content-Encoding: deflate\r\n") + "\xff\xff\xff\xff not deflate" << int(Seen::cutShort);
        QTest::newRow("an encoding not asked for")
            << head("Content-Encoding: br\r\nContent-Length: 5\r\n") + "hello" << int(Seen::cutShort);
        QTest::newRow("endless header lines")
            << "HTTP/1.1 200 OK\r\nX: " + QByteArray(200 * 1024, 'h') << int(Seen::noAnswer);
        QTest::newRow("a status line without a code") << QByteArray("HTTP/1.1 OK\r\n\r\n") << int(Seen::noAnswer);
        // Lines that only look like a status line: libcurl takes any line that begins with "HTTP/"
        // in any letters as "HTTP/1.0 200"; one with a colon would otherwise pass as a header.
        QTest::newRow("a status line in other letters, with a colon")
            << QByteArray("HTtP/use: moved\r\n\r\nmoved") << int(Seen::noAnswer);
        QTest::newRow("a status line without a version")
            << QByteArray("HTTP/ 200 OK\r\nContent-Length: 2\r\n\r\nok") << int(Seen::noAnswer);
        QTest::newRow("a code of four digits")
            << QByteArray("HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok") << int(Seen::noAnswer);
        QTest::newRow("no status line after an interim answer")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTtP/x: y\r\n\r\nok") << int(Seen::noAnswer);
        QTest::newRow("nothing after an interim answer")
            << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n") << int(Seen::noAnswer);
        QTest::newRow("nothing but blank lines") << QByteArray(200 * 1024, '\n') << int(Seen::noAnswer);
    }

    void brokenRepliesEndAsErrors() {
        QFETCH(QByteArray, raw);
        QFETCH(int, seen);
        FaultServer server;
        QVERIFY(answersWith(server, raw));
        QPointer<QNetworkReply> reply = client->get(QNetworkRequest(urlOf(server)));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QCOMPARE(int(seenAs(*reply)), seen);
        QCOMPARE(server.requestCount(), 1);
        delete reply;
    }

    // Hostile replies end with an error or within the caller's cap, and a body inflating past the
    // cap is stopped within one write of the transfer (libcurl hands over at most 16 KiB at once).
    void hostileRepliesEndWithinTheCap_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QByteArray>("body");  // the whole body, when the reply may be taken
        const QByteArray bomb = gzippedZeros(qint64(1) << 30);
        QTest::newRow("8,000 header lines of different names")
            << head(headerLines(8000, false)) + "ok" << kAccountServerReplyLimit << QByteArray("ok");
        QTest::newRow("8,000 header lines of one name")
            << head(headerLines(8000, true)) + "ok" << kAccountServerReplyLimit << QByteArray("ok");
        QTest::newRow("gzip bomb against the account cap")
            << head("Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(bomb.size()) + "\r\n") + bomb
            << kAccountServerReplyLimit << QByteArray();
        QTest::newRow("gzip bomb against the scheme cap")
            << head("Content-Encoding: gzip\r\n") + bomb << kSchemeServerReplyLimit << QByteArray();
        QByteArray chunks = head("Transfer-Encoding: chunked\r\n");
        for (int i = 0; i < 1000000; ++i) chunks += "1\r\nx\r\n";
        chunks += "0\r\n\r\n";
        QTest::newRow("1,000,000 chunks within the cap")
            << chunks << kDeviceServerReplyLimit << QByteArray(1000000, 'x');
        QTest::newRow("1,000,000 chunks past the cap") << chunks << qint64(64 * 1024) << QByteArray();
    }

    void hostileRepliesEndWithinTheCap() {
        QFETCH(QByteArray, raw);
        QFETCH(qint64, cap);
        QFETCH(QByteArray, body);
        FaultServer server;
        QVERIFY(answersWith(server, raw));
        QPointer<QNetworkReply> reply = client->get(QNetworkRequest(urlOf(server)));
        ReplySizeLimit limit(reply.data(), cap);
        qint64 received = 0;
        QByteArray got;
        connect(reply.data(), &QNetworkReply::downloadProgress, this,
                [&](qint64 bytes, qint64) { received = std::max(received, bytes); });
        connect(reply.data(), &QNetworkReply::readyRead, this, [&] { got += reply->readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60000);
        got += reply->readAll();
        QVERIFY2(received <= cap + 16 * 1024, qPrintable(QString::number(received)));
        QVERIFY(qint64(got.size()) <= cap + 16 * 1024);
        if (reply->error() == QNetworkReply::NoError) {
            QVERIFY(!limit.exceeded());
            QVERIFY(!body.isNull());
            QCOMPARE(got.size(), body.size());
            QVERIFY(got == body);
        } else if (body.isNull()) {
            QVERIFY(limit.exceeded() || reply->error() != QNetworkReply::OperationCanceledError);
        }
        QCOMPARE(server.requestCount(), 1);
        delete reply;
    }

    // A bomb stops at its cap plus one step at most, read as it comes or held back by a read
    // buffer, and ends as aborted for the cap.
    void aBombStopsOneStepPastTheCap_data() {
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<qint64>("readBuffer");
        QTest::newRow("the account cap") << kAccountServerReplyLimit << qint64(0);
        QTest::newRow("an odd cap") << qint64(100 * 1000 + 7) << qint64(0);
        QTest::newRow("the scheme cap, a read buffer") << kSchemeServerReplyLimit << qint64(1024 * 1024);
        QTest::newRow("a cap inside the read buffer's first fill") << qint64(70 * 1000) << qint64(1024 * 1024);
    }

    void aBombStopsOneStepPastTheCap() {
        QFETCH(qint64, cap);
        QFETCH(qint64, readBuffer);
        static const QByteArray bomb = gzippedZeros(qint64(1) << 30);
        FaultServer server;
        QVERIFY(answersWith(server, head("Content-Encoding: gzip\r\n") + bomb));
        QPointer<QNetworkReply> reply = client->get(QNetworkRequest(urlOf(server)));
        ReplySizeLimit limit(reply.data(), cap);
        reply->setReadBufferSize(readBuffer);
        qint64 received = 0, got = 0;
        connect(reply.data(), &QNetworkReply::downloadProgress, this,
                [&](qint64 bytes, qint64) { received = std::max(received, bytes); });
        connect(reply.data(), &QNetworkReply::readyRead, this, [&] { got += reply->readAll().size(); });
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60000);
        got += reply->readAll().size();
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QVERIFY(limit.exceeded());
        QVERIFY2(received > cap && received <= cap + CurlReply::kInflateStep, qPrintable(QString::number(received)));
        QVERIFY(got <= received);
        delete reply;
    }

    // A compressed body is inflated no further ahead of its reader than the read buffer's size,
    // and goes on as the reader reads.
    void aSlowReaderHoldsACompressedBodyBack() {
        FaultServer server;
        QVERIFY(answersWith(server, head("Content-Encoding: gzip\r\n") + gzippedZeros(qint64(256) << 20)));
        QPointer<QNetworkReply> reply = client->get(QNetworkRequest(urlOf(server)));
        const qint64 size = 300 * 1000;
        reply->setReadBufferSize(size);
        qint64 received = 0;
        connect(reply.data(), &QNetworkReply::downloadProgress, this,
                [&](qint64 bytes, qint64) { received = std::max(received, bytes); });
        qint64 read = 0;
        for (int round = 0; round < 3; ++round) {
            QTRY_VERIFY(reply->bytesAvailable() >= size);
            QTest::qWait(200);
            QVERIFY(reply->isRunning());
            QCOMPARE(reply->bytesAvailable(), size);
            QCOMPARE(received, read + size);
            const QByteArray part = reply->read(size / 3);
            QCOMPARE(part, QByteArray(size / 3, '\0'));
            read += part.size();
        }
        reply->abort();
        delete reply;
    }

    // The request goes out as built: method, target with its query, headers, body and its length.
    void requestIsWrittenAsBuilt() {
        FaultServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QUrl url = urlOf(server, QStringLiteral("/api/sensors"));
        url.setQuery(QStringLiteral("imei=35%2B1&token=t"));
        QNetworkRequest request(url);
        request.setRawHeader("X-Extra", "one");
        request.setRawHeader("X-Injected", "a\r\nEvil: yes");
        QPointer<QNetworkReply> reply = client->send("PUT", request, "[1,2]");
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(server.requestCount(), 1);
        const QByteArray sent = server.receivedRequests().first();
        QVERIFY2(sent.startsWith("PUT /api/sensors?imei=35%2B1&token=t HTTP/1.1\r\n"), sent.constData());
        QVERIFY(sent.contains("\r\nX-Extra: one\r\n"));
        QVERIFY(!sent.contains("Evil"));
        QVERIFY(sent.contains("\r\nContent-Length: 5\r\n"));
        QVERIFY(sent.endsWith("\r\n\r\n[1,2]"));
        delete reply;
    }

    // A same-origin redirect is a new address, asked once; under the manual policy none is followed.
    void redirectsOnlyToTheSameOrigin() {
        FakeHttpServer server;
        QVERIFY(server.listenOn(QHostAddress::LocalHost, 0) != 0);
        CannedReply moved = CannedReply::text("moved", 302);
        QUrl target = server.baseUrl();
        target.setPath(QStringLiteral("/new"));
        moved.location = target.toString().toUtf8();
        server.setRoute("GET", QStringLiteral("/old"), moved);
        server.setRoute("GET", QStringLiteral("/new"), CannedReply::json("{\"ok\":1}"));
        QUrl old = server.baseUrl();
        old.setPath(QStringLiteral("/old"));

        QPointer<QNetworkReply> followed = client->get(QNetworkRequest(old));
        QTRY_VERIFY(followed->isFinished());
        QCOMPARE(followed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(followed->readAll(), QByteArray("{\"ok\":1}"));
        QCOMPARE(server.requests().size(), 2);
        delete followed;

        QNetworkRequest manual(old);
        manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QPointer<QNetworkReply> kept = client->get(manual);
        QTRY_VERIFY(kept->isFinished());
        QCOMPARE(kept->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        QCOMPARE(server.requests().size(), 3);
        delete kept;
    }

    // With a read buffer size, an endless body is held back while nobody reads it.
    void aSlowReaderHoldsTheConnectionBack() {
        FakeHttpServer server;
        const QUrl url = serveEndless(server);
        QVERIFY(!url.isEmpty());
        QPointer<QNetworkReply> reply = client->get(QNetworkRequest(url));
        const qint64 limit = 256 * 1024;
        reply->setReadBufferSize(limit);
        QTRY_VERIFY(reply->bytesAvailable() >= limit);
        QTest::qWait(300);
        QVERIFY2(reply->bytesAvailable() < limit + 128 * 1024, qPrintable(QString::number(reply->bytesAvailable())));
        const qint64 before = reply->bytesAvailable();
        QCOMPARE(reply->read(before).size(), before);
        QTRY_VERIFY(reply->bytesAvailable() >= limit);  // reading on once taken
        reply->abort();
        delete reply;
    }

    // HTTPS: the server's certificate is checked as the request's TLS configuration says; a
    // certificate that does not check out ends the exchange before anything is written.
    void httpsChecksTheServer() {
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem")), cert = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) QSKIP("openssl made no certificate");
        QFile certFile(cert), keyFile(key);
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(certificate);
        serverConfig.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
        QSslServer server;
        server.setSslConfiguration(serverConfig);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        int requests = 0;
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket, &requests] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure");
                    socket->disconnectFromHost();
                });
            }
        });
        const QUrl url(QStringLiteral("https://127.0.0.1:%1/api.php").arg(server.serverPort()));

        QPointer<QNetworkReply> untrusted = client->post(QNetworkRequest(url), "user=a&password=b");
        QTRY_VERIFY_WITH_TIMEOUT(untrusted->isFinished(), 10000);
        QCOMPARE(untrusted->error(), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(requests, 0);
        delete untrusted;

        QNetworkRequest trusting(url);
        QSslConfiguration clientConfig = QSslConfiguration::defaultConfiguration();
        clientConfig.setCaCertificates({certificate});
        trusting.setSslConfiguration(clientConfig);
        QPointer<QNetworkReply> trusted = client->post(trusting, "user=a&password=b");
        QTRY_VERIFY_WITH_TIMEOUT(trusted->isFinished(), 10000);
        QCOMPARE(trusted->error(), QNetworkReply::NoError);
        QCOMPARE(trusted->readAll(), QByteArray("secure"));
        QCOMPARE(requests, 1);
        delete trusted;
    }

    // The reader lets the reply go at any moment of a fast transfer, aborted or deleted: before it
    // starts, at its header block, at the first piece of its body, or well into it, while the
    // server is still writing. An aborted reply ends once and is never heard from again (no
    // progress after an abort from its header block); either way the transfer is dropped and its
    // connection closed.
    void aReplyLetGoAtAnyMomentIsNeverHeardFromAgain_data() {
        QTest::addColumn<int>("moment");
        QTest::addColumn<bool>("deleted");
        const char* moments[] = {"before it starts", "at its header block", "at the first piece", "after 1 MiB"};
        for (int moment = 0; moment < 4; ++moment)
            for (bool deleted : {false, true})
                QTest::addRow("%s, %s", deleted ? "deleted" : "aborted", moments[moment]) << moment << deleted;
    }

    void aReplyLetGoAtAnyMomentIsNeverHeardFromAgain() {
        QFETCH(int, moment);
        QFETCH(bool, deleted);
        FakeHttpServer server;
        const QUrl url = serveEndless(server);
        QVERIFY(!url.isEmpty());
        // Again and again, so that the moment falls on the transfer's work in all its places.
        for (int round = 0; round < 10; ++round) {
            QPointer<QNetworkReply> reply = client->get(QNetworkRequest(url));
            bool gone = false;
            int finishedCount = 0, heardAfter = 0;
            qint64 read = 0;
            const auto letGo = [&] {
                if (gone) return;
                gone = true;
                if (deleted)
                    delete reply.data();
                else
                    reply->abort();
            };
            connect(reply.data(), &QNetworkReply::finished, this, [&] { ++finishedCount; });
            connect(reply.data(), &QNetworkReply::metaDataChanged, this, [&] {
                if (gone) ++heardAfter;
                if (moment == 1) letGo();
            });
            connect(reply.data(), &QNetworkReply::downloadProgress, this, [&] {
                if (gone) ++heardAfter;
            });
            connect(reply.data(), &QNetworkReply::readyRead, this, [&] {
                if (gone) ++heardAfter;
                read += reply->readAll().size();
                if (moment == 2 || (moment == 3 && read >= 1024 * 1024)) letGo();
            });
            if (moment == 0) letGo();
            QTRY_VERIFY_WITH_TIMEOUT(gone, 10000);
            QTest::qWait(20);
            QCOMPARE(heardAfter, 0);
            if (deleted) {
                QVERIFY(reply.isNull());
            } else {
                QVERIFY(reply->isFinished());
                QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
                QCOMPARE(finishedCount, 1);
                delete reply.data();
            }
        }
        // Every connection is closed by the client: the server writes to none of them any more.
        QTRY_VERIFY_WITH_TIMEOUT(server.writingCount() == 0, 10000);
    }

    // The header block and the body's first bytes come in one read: a reader that lets the reply
    // go at its header block hears nothing of that body.
    void aReplyLetGoAtItsHeaderBlockHearsNothingOfItsBody_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("deleted");
        const QByteArray body = bodyOf(40 * 1024);
        const QByteArray gz = compressed(body, 15 + 16);
        const QByteArray plain = head("Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body;
        const QByteArray zipped = head("Content-Encoding: gzip\r\n") + gz;
        for (bool deleted : {false, true}) {
            const char* how = deleted ? "deleted" : "aborted";
            QTest::addRow("%s, a plain body", how) << plain << deleted;
            QTest::addRow("%s, a gzip body", how) << zipped << deleted;
        }
    }

    void aReplyLetGoAtItsHeaderBlockHearsNothingOfItsBody() {
        QFETCH(QByteArray, raw);
        QFETCH(bool, deleted);
        FaultServer server;
        QVERIFY(answersWith(server, raw));
        QPointer<QNetworkReply> reply = client->get(QNetworkRequest(urlOf(server)));
        bool gone = false;
        int heardAfter = 0;
        connect(reply.data(), &QNetworkReply::metaDataChanged, this, [&] {
            gone = true;
            if (deleted)
                delete reply.data();
            else
                reply->abort();
        });
        connect(reply.data(), &QNetworkReply::downloadProgress, this, [&] { heardAfter += gone; });
        connect(reply.data(), &QNetworkReply::readyRead, this, [&] { heardAfter += gone; });
        QTRY_VERIFY_WITH_TIMEOUT(gone, 10000);
        QTest::qWait(50);
        QCOMPARE(heardAfter, 0);
        QCOMPARE(reply.isNull(), deleted);
        if (!deleted) {
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
            delete reply.data();
        }
    }

    // The read buffer's size holds the transfer back at that much unread; raising the size, or
    // lifting it, lets the transfer on at once.
    void raisingOrLiftingTheReadBufferLetsTheTransferOn_data() {
        QTest::addColumn<qint64>("later");
        QTest::newRow("raised") << qint64(768 * 1024);
        QTest::newRow("lifted") << qint64(0);
    }

    void raisingOrLiftingTheReadBufferLetsTheTransferOn() {
        QFETCH(qint64, later);
        FakeHttpServer server;
        const QUrl url = serveEndless(server);
        QVERIFY(!url.isEmpty());
        QPointer<QNetworkReply> reply = client->get(QNetworkRequest(url));
        const qint64 first = 64 * 1024;
        reply->setReadBufferSize(first);
        QTRY_VERIFY(reply->bytesAvailable() >= first);
        QTest::qWait(300);
        // At most one of libcurl's writes (16 KiB) past the size, wherever the bytes are.
        QVERIFY2(reply->bytesAvailable() <= first + 16 * 1024, qPrintable(QString::number(reply->bytesAvailable())));
        reply->setReadBufferSize(later);
        const qint64 expected = later > 0 ? later : 4 * 1024 * 1024;
        QTRY_VERIFY(reply->bytesAvailable() >= expected);
        if (later > 0) {
            QTest::qWait(300);
            QVERIFY2(reply->bytesAvailable() <= later + 16 * 1024,
                     qPrintable(QString::number(reply->bytesAvailable())));
        }
        reply->abort();
        delete reply;
    }

    // The application quits while a transfer runs, flowing or held back by its reader: the process
    // ends cleanly, whether the reply goes before the application object or outlives it.
    void aQuitDuringATransferEndsCleanly_data() {
        QTest::addColumn<QByteArray>("how");
        QTest::newRow("flowing, the reply torn down first") << QByteArray("flowing");
        QTest::newRow("flowing, the reply outlives the application") << QByteArray("flowing, outlives");
        QTest::newRow("held back, the reply torn down first") << QByteArray("held back");
        QTest::newRow("held back, the reply outlives the application") << QByteArray("held back, outlives");
    }

    void aQuitDuringATransferEndsCleanly() {
        QFETCH(QByteArray, how);
        FakeHttpServer server;
        const QUrl url = serveEndless(server);
        QVERIFY(!url.isEmpty());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kQuitCase), QString::fromLatin1(how));
        env.insert(QString::fromLatin1(kQuitUrl), url.toString());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // The server answers from this thread's event loop while the child runs.
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 60000);
        const QByteArray out = child.readAllStandardOutput();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAllStandardError().constData());
        QVERIFY(out.contains("quit cleanly"));
    }

    void unknownSchemeAndNoListenerAreErrors() {
        QPointer<QNetworkReply> ftp = client->get(QNetworkRequest(QUrl(QStringLiteral("ftp://127.0.0.1:8390/x"))));
        QTRY_VERIFY(ftp->isFinished());
        QCOMPARE(ftp->error(), QNetworkReply::ProtocolUnknownError);
        delete ftp;
        QUrl url;
        {
            FaultServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            url = urlOf(gone);
        }
        QPointer<QNetworkReply> refused = client->get(QNetworkRequest(url));
        QTRY_VERIFY(refused->isFinished());
        QCOMPARE(refused->error(), QNetworkReply::ConnectionRefusedError);
        delete refused;
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kQuitCase)) return quitDuringTransfer(argc, argv);
    QCoreApplication app(argc, argv);
    TestHttpExchange test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_httpexchange.moc"
