#pragma once
// Every call to the maker's device server goes through DeviceServer::request: plain HTTP to the
// configured host on one of the server's fixed ports, the query (with the account token where the
// call asks for it), the call's own deadline for the whole request, and one reply shape for the
// callers to map.

#include "model/AuthHttpClient.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace morvel {

namespace deviceserver {
inline constexpr int kMainPort = 8390;       // account's devices and device data
inline constexpr int kDecoderPort = 8195;    // decoding of raw bus scans
inline constexpr int kTachoTestPort = 8181;  // tachograph test
inline constexpr int kConfigPort = 8150;     // hardware partition map

// The bounds of the requests that have no deadline of their own: a server that accepts such a
// request and never finishes it ends the request after this long, as a failure. Each is about the
// longest a user waits for that step with the window behind "Please wait":
// - a raw bus scan relayed to the tracker: its own longest scan takes 60 s (the second CAN bus),
//   and the server relays it over the cellular network: 120 s;
// - decoding a scan: the server works on lines it already has: 60 s;
// - a processor firmware update: the tracker's own update exchange takes up to 120 s: 120 s;
// - the upload's values read: a read of what the server holds, bounded as the upload's sensor
//   write is: 30 s;
// - the upload's settings write, relayed to the tracker: as the server's other relayed write,
//   adding a device: 120 s.
inline constexpr int kRawScanSeconds = 120;
inline constexpr int kScanDecodeSeconds = 60;
inline constexpr int kFirmwareUpdateSeconds = 120;
inline constexpr int kUploadValuesSeconds = 30;
inline constexpr int kUploadSettingsSeconds = 120;
}  // namespace deviceserver

// One key of a request's query. QueryItem::token() stands for the key "token" with the account
// token of the moment the request is sent.
struct QueryItem {
    QueryItem(QString key, QString value) : key(std::move(key)), value(std::move(value)) {}
    static QueryItem token() {
        QueryItem item(QStringLiteral("token"), QString());
        item.isAccountToken = true;
        return item;
    }

    QString key;
    QString value;
    bool isAccountToken = false;
};

// What a request does when its deadline passes before the reply has finished.
enum class OnTimeout {
    Substitute,  // log "[<operation>] onTimeout <n> seconds" and answer status 408 with substituteBody
    Error,       // end as a failed request (DeviceServerReply::Outcome::Failed)
};

struct DeviceServerRequest {
    QString operation;          // the caller's name, for "[<operation>] ..." log lines
    QByteArray method = "GET";  // GET, POST, PUT, DELETE
    int port = deviceserver::kMainPort;
    QString path;                                  // "/api/imeis"
    QList<QueryItem> query;                        // in this order; values fully percent-encoded
    std::optional<QByteArray> body;                // sent as it is; none sends no body
    QList<QPair<QByteArray, QByteArray>> headers;  // extra headers (the client adds its own on 8390)
    int timeoutSeconds = 0;                        // deadline for the whole request; 0: none of its own
    OnTimeout onTimeout = OnTimeout::Substitute;
    QByteArray substituteBody = "Error";  // "Timeout" for the keys, "ERROR" for the partition map
    QString timeoutLogLine;               // replaces "[<operation>] onTimeout <n> seconds" when not empty
};

namespace deviceserver {
// One call's request: its operation (for the log lines), method, path, query, deadline and what
// a passed deadline gives.
DeviceServerRequest request(const QString& operation, QByteArray method, const QString& path, QList<QueryItem> query,
                            int timeoutSeconds, OnTimeout onTimeout, int port = kMainPort);
// "imei" then the account's "token".
QList<QueryItem> imeiQuery(const QString& imei);
}  // namespace deviceserver

struct DeviceServerReply {
    enum class Outcome {
        Answered,     // the server replied (any status code)
        Substituted,  // the deadline passed: status 408 and the request's substitute body
        Failed,       // no reply: no connection, an invalid host, or a deadline with OnTimeout::Error
    };

    Outcome outcome = Outcome::Failed;
    int statusCode = 0;           // the HTTP status; 408 when substituted; 0 when failed
    QByteArray body;              // the body as received (or the substitute body)
    QString error;                // when failed: "<path>: <reason>"; never holds the query
    bool deadlinePassed = false;  // failed because the deadline passed (OnTimeout::Error): the request went out

    bool answered() const { return outcome == Outcome::Answered; }
    bool substituted() const { return outcome == Outcome::Substituted; }
    bool hasFailed() const { return outcome == Outcome::Failed; }
    // A body of exactly "Error" (the server's own failure answer, or the substitute reply).
    bool isErrorBody() const { return body == "Error"; }
    // No usable reply: failed, or a body of exactly "Error".
    bool isFailure() const { return hasFailed() || isErrorBody(); }
    // The body decoded as UTF-8.
    QString text() const { return QString::fromUtf8(body); }
};

class DeviceServer {
public:
    using HostProvider = std::function<QString()>;
    using TokenProvider = std::function<QString()>;

    // host: the configured device-server host of the moment (`Data.ip`: a bare host name or address);
    // accountToken: the account token of the moment (`UserInfo.token`). Both are asked at each request.
    DeviceServer(AuthHttpClient& client, HostProvider host, TokenProvider accountToken);

    // Sends the request and waits for its reply, its deadline or its failure. Never throws.
    // Logs the time-out line of a substituted reply, and a reply longer than
    // kDeviceServerReplyLimit, which is aborted and ends as a failed request; the caller logs
    // failures with its own text, using DeviceServerReply::error (which carries the path, never
    // the query).
    QCoro::Task<DeviceServerReply> request(DeviceServerRequest request);

    // The address a request goes to: http://<host>:<port><path>?<query>; invalid when the host is.
    QUrl url(const DeviceServerRequest& request) const;

    // How long one second of a deadline lasts (tests shorten it; the log line keeps the seconds).
    void setSecondLength(std::chrono::milliseconds length) { secondLength = length; }

    AuthHttpClient& client() { return httpClient; }

private:
    AuthHttpClient& httpClient;
    HostProvider host;
    TokenProvider accountToken;
    std::chrono::milliseconds secondLength{1000};
};

}  // namespace morvel
