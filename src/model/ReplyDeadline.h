#pragma once
// A deadline for a whole network request, not only for its idle spells: when it passes, the reply
// is aborted and passed() tells a time-out apart from other cancellations.

#include <QNetworkReply>
#include <QTimer>

#include <chrono>

namespace morvel {

class ReplyDeadline {
public:
    // Starts at once; a length of zero or less sets no deadline.
    ReplyDeadline(QNetworkReply* reply, std::chrono::milliseconds length) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        if (!reply || length.count() <= 0) return;
        QObject::connect(&timer, &QTimer::timeout, reply, [this, reply] {
            expired = true;
            // Aborted from the event loop, not inside the timer's own signal, so the waiting code
            // resumes after this timer has finished firing.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        timer.start(length);
    }
    ReplyDeadline(const ReplyDeadline&) = delete;
    ReplyDeadline& operator=(const ReplyDeadline&) = delete;

    void stop() { timer.stop(); }
    // The deadline passed and the reply was aborted for it.
    bool passed(const QNetworkReply& reply) const {
        return expired && reply.error() == QNetworkReply::OperationCanceledError;
    }

private:
    QTimer timer;
    bool expired = false;
};

}  // namespace morvel
