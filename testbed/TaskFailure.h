#pragma once
// The error text a task fails with, or nothing when it succeeds: QCoro::waitFor alone never
// returns from a task that throws.

#include "link/Completer.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace morvel::testbed {

template <typename T>
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (const CompletionError& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

}  // namespace morvel::testbed
