#pragma once
// Parsing a reply's document away from the window's thread: a large body is parsed on a worker
// and awaited, a small one on the spot. Throws as json::parse does.

#include "model/Json.h"

#include <QByteArray>

#include <QCoroTask>

namespace morvel::json {

// Bodies up to this size are parsed on the spot: a worker would cost more than it saves.
inline constexpr qsizetype kParseOnTheSpot = 128 * 1024;

QCoro::Task<Json> parseOffThread(QByteArray bytes);

}  // namespace morvel::json
