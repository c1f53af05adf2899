// The HTTP client's handling of a reply, from the bytes on the socket up: the input is what a
// server on the loopback interface answers to each connection, before it closes it. One request
// goes through the client as the server calls send theirs (a size cap, a deadline, a bounded read
// buffer, the body taken by ReplyBody), with same-origin redirects followed up to two deep.
//
// Whatever the bytes: the reply finishes once and in bounded time, its body never passes the
// cap, the progress it shows passes the cap by one write of libcurl at most, a reply that ends
// without an error hands over every byte it counted, and a body with no transfer or content
// coding is a run of the input's own bytes.
//
// The cap and the read buffer are small so that inputs of a few KiB reach both; the caps of the
// server calls differ from it only in size.
#include "model/AuthHttpClient.h"
#include "model/ReplyBody.h"
#include "model/ReplyDeadline.h"
#include "model/ReplySizeLimit.h"
#include "FuzzCommon.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace morvel;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kCap = 4 * 1024;
constexpr qint64 kReadBuffer = 2 * 1024;
// The most libcurl hands over in one write, inflated or not.
constexpr qint64 kLargestWrite = 16 * 1024;
constexpr auto kDeadline = 5s;

// Once a connection's request has come (up to its blank line), writes the answer and closes.
class LoopbackServer {
public:
    LoopbackServer() {
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "no loopback port: %s\n", qPrintable(server.errorString()));
            std::abort();
        }
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) serve(socket);
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/x").arg(server.serverPort())); }
    void setAnswer(const QByteArray& bytes) { answer = bytes; }

    // Waits (bounded) until every connection is closed, then lets go of them.
    void settle() {
        QElapsedTimer clock;
        clock.start();
        const auto open = [this] {
            return std::any_of(sockets.cbegin(), sockets.cend(), [](const QPointer<QTcpSocket>& s) {
                return s && s->state() != QAbstractSocket::UnconnectedState;
            });
        };
        while (open() && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (const QPointer<QTcpSocket>& s : std::exchange(sockets, {}))
            if (s) {
                s->abort();
                delete s.data();
            }
    }

private:
    void serve(QTcpSocket* socket) {
        sockets.append(socket);
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request, bytes = answer] {
            const bool answered = request->contains("\r\n\r\n");
            *request += socket->readAll();
            if (answered || !request->contains("\r\n\r\n")) return;
            socket->write(bytes);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server;
    QByteArray answer;
    QList<QPointer<QTcpSocket>> sockets;
};

[[noreturn]] void fail(const char* what, const QByteArray& detail = {}) {
    std::fprintf(stderr, "fuzz_httpclient: %s %s\n", what, detail.constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    static LoopbackServer server;
    static AuthHttpClient client([] { return QString(); }, [] { return QString(); });
    const QByteArray input = fuzz::bytes(data, size);
    server.setAnswer(input);

    QNetworkRequest request(server.url());
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(2);
    std::unique_ptr<QNetworkReply> reply(client.get(request));

    int finished = 0;
    qint64 progress = 0;
    QObject::connect(reply.get(), &QNetworkReply::finished, [&finished] { ++finished; });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress,
                     [&progress](qint64 received, qint64) { progress = std::max(progress, received); });
    {
        ReplyDeadline deadline(reply.get(), kDeadline);
        ReplySizeLimit limit(reply.get(), kCap);
        reply->setReadBufferSize(kReadBuffer);
        ReplyBody body(reply.get(), kCap);

        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kDeadline + 2s, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        if (!reply->isFinished()) fail("the reply did not finish after its deadline");
        if (deadline.passed(*reply)) fail("the reply was still running when its deadline passed");
        deadline.stop();

        const QByteArray got = QCoro::waitFor(body.take());
        if (qint64(got.size()) > kCap) fail("the body passed the cap:", QByteArray::number(got.size()));
        if (progress > kCap + kLargestWrite) fail("the progress passed the cap:", QByteArray::number(progress));
        if (reply->error() == QNetworkReply::NoError) {
            if (limit.exceeded()) fail("a reply over the cap ended without an error");
            if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                fail("a reply without a status ended without an error");
            if (qint64(got.size()) != progress)
                fail("the body is not what the progress counted:",
                     QByteArray::number(got.size()) + " of " + QByteArray::number(progress));
            if (!input.toLower().contains("encoding") && !input.contains(got))
                fail("a body without coding is not a run of the input");
        }
    }
    server.settle();
    QCoreApplication::processEvents();
    if (finished != 1) fail("finished was announced", QByteArray::number(finished) + " times");
    return 0;
}
