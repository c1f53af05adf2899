// Taking a reply's body a bounded slice per turn: large bodies, with and without an announced
// length, sent at once or streamed slowly, come whole, and no turn takes more than a slice; the
// device server's requests take their bodies the same way. Documents parsed off the window's
// thread come out as the parser on the spot gives them, errors and all.
#include "FakeHttpServer.h"
#include "LoopbackAddress.h"
#include "model/AuthHttpClient.h"
#include "model/DeviceServer.h"
#include "model/FilePathManager.h"
#include "model/JsonOffThread.h"
#include "model/ReplyBody.h"
#include "model/ReplySizeLimit.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <limits>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeHttpServer;

Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

namespace {

// A body whose every position is told apart from its neighbours, so that a piece out of place
// or lost shows.
QByteArray bodyOf(qsizetype size) {
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) body[i] = char('a' + (i * 7 + i / 251) % 26);
    return body;
}

struct Taken {
    QByteArray body;
    qint64 largestSlice = 0;
    int slices = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

QCoro::Task<Taken> fetch(QNetworkAccessManager& manager, QUrl url, qint64 cap) {
    QPointer<QNetworkReply> reply = manager.get(QNetworkRequest(url));
    reply->setReadBufferSize(1024 * 1024);
    ReplySizeLimit limit(reply.data(), cap);
    ReplyBody body(reply.data(), cap);
    co_await reply.data();
    Taken taken;
    taken.error = reply ? reply->error() : QNetworkReply::UnknownNetworkError;
    taken.body = co_await body.take();
    taken.largestSlice = body.largestSlice();
    taken.slices = body.slices();
    if (reply) reply->deleteLater();
    co_return taken;
}

// A reply fed by the test: the headers it is given, then each piece as one readyRead.
class FedReply : public QNetworkReply {
public:
    explicit FedReply(qint64 announced) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setHeader(QNetworkRequest::ContentLengthHeader, announced);
    }
    void feed(const QByteArray& piece) {
        buffer += piece;
        emit readyRead();
    }
    void end() {
        setFinished(true);
        emit finished();
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return buffer.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, buffer.size());
        std::memcpy(data, buffer.constData(), size_t(n));
        buffer.remove(0, n);
        return n;
    }

private:
    QByteArray buffer;
};

QCoro::Task<QString> parsedOrError(QByteArray body, Json& out) {
    try {
        out = co_await json::parseOffThread(body);
    } catch (const JsonTypeError& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

}  // namespace

class TestReplyBody : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    FakeHttpServer server;
    QNetworkAccessManager manager;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        FilePathManager::setExecutableDirectory(dir.path());
        QVERIFY(server.listenOn(testbed::freeLoopbackAddress(), deviceserver::kMainPort) != 0);
    }

    void bodiesComeWholeASliceAtATime_data() {
        QTest::addColumn<CannedReply>("canned");
        QTest::addColumn<qsizetype>("size");
        const qsizetype large = 3 * 1024 * 1024 + 123;
        QTest::newRow("announced, at once") << CannedReply::json(bodyOf(large)) << large;
        QTest::newRow("announced, streamed slowly")
            << CannedReply::json(bodyOf(large)).streamed(96 * 1024, 2ms) << large;
        QTest::newRow("no length, streamed slowly")
            << CannedReply::json(bodyOf(large)).streamed(96 * 1024, 2ms, false) << large;
        QTest::newRow("no length, in large pieces")
            << CannedReply::json(bodyOf(large)).streamed(1024 * 1024, 1ms, false) << large;
        QTest::newRow("small, no length") << CannedReply::json(bodyOf(10)).streamed(3, 1ms, false) << qsizetype(10);
    }

    void bodiesComeWholeASliceAtATime() {
        QFETCH(CannedReply, canned);
        QFETCH(qsizetype, size);
        server.setRoute("GET", "/body", canned);
        QUrl url = server.baseUrl();
        url.setPath("/body");
        const Taken taken = QCoro::waitFor(fetch(manager, url, kDeviceServerReplyLimit));
        QCOMPARE(taken.error, QNetworkReply::NoError);
        QCOMPARE(taken.body.size(), size);
        QVERIFY(taken.body == bodyOf(size));
        // Never more than a slice in one turn: a large body takes many.
        QVERIFY2(taken.largestSlice <= ReplyBody::kSliceBytes, qPrintable(QString::number(taken.largestSlice)));
        QVERIFY(taken.slices >= (size + ReplyBody::kSliceBytes - 1) / ReplyBody::kSliceBytes);
    }

    // An inflated body announces its compressed length, so more arrives than announced: the
    // start of the body must stay the start, whatever sizes the pieces come in.
    void bodyLongerThanAnnouncedComesWholeInOrder_data() {
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QList<int>>("pieces");
        QTest::newRow("a large piece, then a small one") << qint64(100) << QList<int>{500, 50};
        QTest::newRow("within, then past, then within") << qint64(100) << QList<int>{60, 300, 20, 10};
        QTest::newRow("exactly announced, then more") << qint64(64) << QList<int>{64, 1, 63};
    }
    void bodyLongerThanAnnouncedComesWholeInOrder() {
        QFETCH(qint64, announced);
        QFETCH(QList<int>, pieces);
        FedReply reply(announced);
        ReplyBody body(&reply, kDeviceServerReplyLimit);
        qsizetype total = 0;
        for (int n : pieces) total += n;
        const QByteArray expected = bodyOf(total);
        qsizetype at = 0;
        for (int n : pieces) {
            reply.feed(expected.mid(at, n));
            at += n;
            QCoreApplication::processEvents();
        }
        reply.end();
        const QByteArray got = QCoro::waitFor(body.take());
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
    }

    // A length announced past the cap is not taken at its word: no buffer of that size is set
    // aside (which would end the process), and the bytes that do come arrive whole.
    void aLengthPastTheCapIsNotReserved_data() {
        QTest::addColumn<qint64>("announced");
        QTest::newRow("a terabyte") << (qint64(1) << 40);
        QTest::newRow("the largest length") << std::numeric_limits<qint64>::max();
    }
    void aLengthPastTheCapIsNotReserved() {
        QFETCH(qint64, announced);
        FedReply reply(announced);
        ReplyBody body(&reply, kDeviceServerReplyLimit);
        const QByteArray expected = bodyOf(1000);
        reply.feed(expected.left(600));
        QCoreApplication::processEvents();
        reply.feed(expected.mid(600));
        reply.end();
        const QByteArray got = QCoro::waitFor(body.take());
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
    }

    void parsingOffTheThreadGivesWhatTheParserGives_data() {
        QTest::addColumn<QByteArray>("body");
        QByteArray large = "[";
        for (int i = 0; i < 20000; ++i) large += "{\"imei\":\"35" + QByteArray::number(i) + "\",\"n\":1.5},";
        large += "null]";
        QVERIFY(large.size() > json::kParseOnTheSpot);
        QTest::newRow("small") << QByteArray("{\"a\":[1,2,\"x\"]}");
        QTest::newRow("large") << large;
        QTest::newRow("large, cut short") << large.left(large.size() - 3);
        QTest::newRow("small, not JSON") << QByteArray("<html>");
        QTest::newRow("large, nested too deep") << QByteArray(300000, '[');
    }
    void parsingOffTheThreadGivesWhatTheParserGives() {
        QFETCH(QByteArray, body);
        QString expected, got;
        Json onTheSpot, offThread;
        try {
            onTheSpot = json::parse(body);
        } catch (const JsonTypeError& e) {
            expected = QString::fromUtf8(e.what());
        }
        // (waitFor never returns from a task that throws: the error is caught inside.)
        got = QCoro::waitFor(parsedOrError(body, offThread));
        QCOMPARE(got, expected);
        QVERIFY(offThread == onTheSpot);
    }

    // Past the cap nothing more is kept and the reply is aborted.
    void anEndlessBodyStopsAtTheCap() {
        server.setRoute("GET", "/endless", CannedReply::endless());
        QUrl url = server.baseUrl();
        url.setPath("/endless");
        const qint64 cap = 2 * 1024 * 1024;
        const Taken taken = QCoro::waitFor(fetch(manager, url, cap));
        QCOMPARE(taken.error, QNetworkReply::OperationCanceledError);
        QVERIFY2(taken.body.size() <= cap, qPrintable(QString::number(taken.body.size())));
        QVERIFY(taken.largestSlice <= ReplyBody::kSliceBytes);
    }

    // The device server's requests read the same way: a slow body without a length comes whole.
    void deviceServerTakesASlowBodyWhole() {
        const QByteArray body = bodyOf(2 * 1024 * 1024 + 7);
        server.setRoute("GET", "/api/imeis", CannedReply::json(body).streamed(128 * 1024, 2ms, false));
        AuthHttpClient client([] { return QStringLiteral("jwt"); }, [this] { return server.address().toString(); });
        DeviceServer deviceServer(
            client, [this] { return server.address().toString(); }, [] { return QStringLiteral("t"); });
        const DeviceServerReply reply = QCoro::waitFor(deviceServer.request(
            deviceserver::request("poll", "GET", "/api/imeis", {QueryItem::token()}, 30, OnTimeout::Error)));
        QVERIFY2(reply.answered(), qPrintable(reply.error));
        QCOMPARE(reply.statusCode, 200);
        QCOMPARE(reply.body.size(), body.size());
        QVERIFY(reply.body == body);
    }
};

QTEST_GUILESS_MAIN(TestReplyBody)
#include "tst_replybody.moc"
