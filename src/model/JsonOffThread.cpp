/*
 * Parses a reply body into Json, either inline or on a QtConcurrent worker depending on its size.
 * parseOnWorker packs anything the worker throws into Parsed, and parseOffThread rethrows it after
 * the co_await.
 */
#include "JsonOffThread.h"

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace morvel::json {

namespace {

struct Parsed {
    Json document;
    std::exception_ptr error;
};

Parsed parseOnWorker(const QByteArray& bytes) {
    Parsed parsed;
    try {
        parsed.document = parse(bytes);
    } catch (...) {
        parsed.error = std::current_exception();
    }
    return parsed;
}

}  // namespace

QCoro::Task<Json> parseOffThread(QByteArray bytes) {
    // A body of exactly kParseOnTheSpot bytes is still parsed inline.
    if (bytes.size() <= kParseOnTheSpot) co_return parse(bytes);
    QFuture<Parsed> parsing = QtConcurrent::run(&parseOnWorker, bytes);
    Parsed parsed = co_await parsing;
    if (parsed.error) std::rethrow_exception(parsed.error);
    co_return std::move(parsed.document);
}

}  // namespace morvel::json
