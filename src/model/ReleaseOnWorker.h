#pragma once
// Letting go of a large value away from the window's thread: a list of a hundred thousand records
// whose last reference goes would otherwise be freed between two frames.

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace morvel {

// Hands the value to a worker, which frees it (its last reference, when nothing else holds it).
// The value must be safe to free on another thread: plain data, shared records, no QObject.
template <class T>
void releaseOnWorker(T value) {
    QFuture<void> released = QtConcurrent::run([](T held) { held = T(); }, std::move(value));
    Q_UNUSED(released);
}

}  // namespace morvel
