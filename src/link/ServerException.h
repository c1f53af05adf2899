#pragma once
// Errors of the device-server data sources (bus scans, scan decoding, firmware update) and the
// result their repositories hand to the screens.
//
// Two tiers:
// - ServerException: a reply the data source cannot use (no reply at all, no reply in time, a
//   status other than 200, a body that is not JSON). It is thrown by the data sources only; their
//   repositories catch it.
// - ServerResult::error: what a repository reports to its caller instead of throwing, for the
//   failures that the caller must see (a reply of the wrong JSON shape for a raw scan; any failure
//   of the firmware update). No exception leaves a repository.

#include "model/DeviceServer.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace morvel {

class ServerException : public std::runtime_error {
public:
    // `reason` says what was wrong ("/api/scan: status 500"); it never holds a query or a token.
    explicit ServerException(const QString& reason = QStringLiteral("unusable server reply"))
        : std::runtime_error(reason.toStdString()) {}

    QString reason() const { return QString::fromUtf8(what()); }
};

// A repository's answer: the value, or the error its caller is to report (the value then stays
// empty).
template <typename T>
struct ServerResult {
    T value{};
    std::optional<QString> error;

    bool hasError() const { return error.has_value(); }

    static ServerResult ok(T v) { return ServerResult{std::move(v), std::nullopt}; }
    static ServerResult failed(QString why) { return ServerResult{T{}, std::move(why)}; }
};

}  // namespace morvel
