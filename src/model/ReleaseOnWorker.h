#pragma once
// Letting go of a large value away from the window's thread: a list of a hundred thousand records
// whose last reference goes would otherwise be freed between two frames.

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

namespace morvel {

// Hands the value to a worker, which frees it (its last reference, when nothing else holds it).
// The value must be safe to free on another thread: plain data, shared records, no QObject.
template <class T>
void releaseOnWorker(T value) {
    // Held by a pointer, so that the worker frees this very value rather than a copy of it (the
    // pool hands its stored arguments on as lvalues).
    auto held = std::make_shared<T>(std::move(value));
    QFuture<void> released = QtConcurrent::run([held = std::move(held)]() mutable { held.reset(); });
    Q_UNUSED(released);
}

}  // namespace morvel
