#include "DevScanDataSourse.h"

#include "model/JsonOffThread.h"
#include "ResponseScanModel.h"

#include "model/Log.h"

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace morvel {

namespace {

const QString kScanPath = QStringLiteral("/api/scan");
const QString kCanLogPath = QStringLiteral("/api/canlog");
const QString kBlePath = QStringLiteral("/api/scanble");
const QString kDecodePath = QStringLiteral("/scan");

void requireOk(const DeviceServerReply& reply, const QString& path) {
    if (reply.hasFailed()) throw ServerException(reply.error);
    if (reply.statusCode != 200) throw ServerException(QStringLiteral("%1: status %2").arg(path).arg(reply.statusCode));
}

// The decoder's request: the raw lines as a JSON array of texts.
QByteArray decodeRequestBody(const QStringList& lines) {
    Json body = Json::array();
    for (const QString& line : lines) body.push_back(json::toStd(line));
    return json::dump(body);
}

// The lines of a raw scan reply, or what kept them from being read: the body is no JSON, or JSON
// of another shape.
struct ScanLines {
    QStringList lines;
    std::exception_ptr parseError;
    std::exception_ptr shapeError;
};

ScanLines scanLinesOf(const QByteArray& body) {
    ScanLines read;
    Json document;
    try {
        document = json::parse(body);
    } catch (...) {
        read.parseError = std::current_exception();
        return read;
    }
    try {
        read.lines = ResponseScanModel::fromJson(document).body;
    } catch (...) {
        read.shapeError = std::current_exception();
    }
    return read;
}

}  // namespace

QCoro::Task<DeviceServerReply> DevScanDataSourseImpl::_send(QString host, QString token, DeviceServerRequest request) {
    // The host and the token are the call's own, not the application's of the moment.
    DeviceServer server(
        client, [host] { return host; }, [token] { return token; });
    server.setSecondLength(secondLength);
    co_return co_await server.request(std::move(request));
}

QCoro::Task<QStringList> DevScanDataSourseImpl::getCanRaw(QString host, QString imei, QString token) {
    return _getRaw(std::move(host), std::move(imei), std::move(token), kScanPath, 1);
}

QCoro::Task<QStringList> DevScanDataSourseImpl::getCan2Raw(QString host, QString imei, QString token) {
    return _getRaw(std::move(host), std::move(imei), std::move(token), kScanPath, 2);
}

QCoro::Task<QStringList> DevScanDataSourseImpl::getCanLogRaw(QString host, QString imei, QString token) {
    return _getRaw(std::move(host), std::move(imei), std::move(token), kCanLogPath);
}

QCoro::Task<QStringList> DevScanDataSourseImpl::getBleRaw(QString host, QString imei, QString token) {
    return _getRaw(std::move(host), std::move(imei), std::move(token), kBlePath);
}

QCoro::Task<QStringList> DevScanDataSourseImpl::_getRaw(QString host, QString imei, QString token, QString path,
                                                        std::optional<int> canNum) {
    DeviceServerRequest request =
        deviceserver::request(QStringLiteral("getRaw"), "GET", path, deviceserver::imeiQuery(imei),
                              deviceserver::kRawScanSeconds, OnTimeout::Error);
    if (canNum) request.query.append({QStringLiteral("canNum"), QString::number(*canNum)});

    const DeviceServerReply reply = co_await _send(std::move(host), std::move(token), std::move(request));
    requireOk(reply, path);

    // A raw scan's reply runs to hundreds of thousands of lines: a worker reads it, and lets its
    // document go there.
    QFuture<ScanLines> reading = QtConcurrent::run(&scanLinesOf, reply.body);
    co_await reading;
    // Taken out of the future: a copy left in it would be the last hold on the lines when the
    // caller lets them go, and they would be freed with the future.
    ScanLines read = reading.takeResult();
    if (read.parseError) {
        try {
            std::rethrow_exception(read.parseError);
        } catch (const JsonTypeError& e) {
            throw ServerException(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what())));
        }
    }
    // JSON of another shape is not the server's failure: JsonTypeError goes to the caller.
    if (read.shapeError) std::rethrow_exception(read.shapeError);
    co_return std::move(read.lines);
}

QCoro::Task<QList<LibUnitModel>> DevScanDataSourseImpl::decodeRawScan(QString host, QStringList lines,
                                                                      QString decoder) {
    // A raw scan file near its size bound holds some 480,000 lines: a worker writes them out.
    QFuture<QByteArray> encoding = QtConcurrent::run(&decodeRequestBody, lines);
    QByteArray body = co_await encoding;

    QList<QueryItem> query;
    query.append(QueryItem(QStringLiteral("decoder"), decoder));
    DeviceServerRequest request =
        deviceserver::request(QStringLiteral("decodeRawScan"), "POST", kDecodePath, std::move(query),
                              deviceserver::kScanDecodeSeconds, OnTimeout::Error, deviceserver::kDecoderPort);
    request.body = std::move(body);
    request.headers = {{"Content-Type", "application/json"}};

    const DeviceServerReply reply = co_await _send(std::move(host), QString(), std::move(request));
    requireOk(reply, kDecodePath);

    QList<LibUnitModel> sensors;
    try {
        const Json document = co_await json::parseOffThread(reply.body);
        json::requireArray(document, "decode reply");
        sensors.reserve(static_cast<qsizetype>(document.size()));
        for (const Json& entry : document) {
            json::requireObject(entry, "decoded sensor");
            sensors.append(LibUnitModel::fromJson(entry));
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("[decodeRawScan] error: %1").arg(QString::fromUtf8(e.what())));
        co_return QList<LibUnitModel>{};
    }
    co_return sensors;
}

}  // namespace morvel
