#pragma once
// The device server's reply to a raw bus scan request.

#include "model/Json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace morvel {

class ResponseScanModel {
public:
    QStringList body;               // the raw scan lines, as the device collected them
    std::optional<QString> status;  // kept as sent; nothing reads it

    // `obj` must be an object; "body" (missing or null: no lines) a list of texts, "status" a text
    // or nothing. Anything else throws JsonTypeError.
    static ResponseScanModel fromJson(const Json& obj);
};

}  // namespace morvel
