#include "ReplyBody.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>

namespace morvel {

namespace {

QByteArray joined(const QList<QByteArray>& pieces, qint64 total) {
    if (pieces.size() == 1) return pieces.first();
    QByteArray out;
    out.reserve(total);
    for (const QByteArray& piece : pieces) out.append(piece);
    return out;
}

}  // namespace

ReplyBody::ReplyBody(QNetworkReply* reply, qint64 maxBytes) : reply(reply), cap(maxBytes) {
    if (!reply) return;
    QObject::connect(reply, &QNetworkReply::readyRead, &context, [this] { takeSlice(); });
}

void ReplyBody::takeSlice() {
    if (!reply) return;
    if (!sized && total == 0 && pieces.isEmpty()) {
        bool ok = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && announced > 0 && (cap <= 0 || announced <= cap)) {
            whole.reserve(announced);
            sized = true;
        }
    }
    const qint64 n = std::min(reply->bytesAvailable(), kSliceBytes);
    if (n > 0) {
        // Past the cap the bytes are read and dropped, so that the reply comes to its abort.
        const qint64 kept = cap <= 0 ? n : std::clamp<qint64>(cap - total, 0, n);
        qint64 got = 0;
        // In place only while nothing went to the pieces: once the body outgrew its announced
        // length (an inflated body announces its compressed length), every later byte follows the
        // pieces, so the order holds.
        if (kept > 0 && sized && pieces.isEmpty() && whole.capacity() - whole.size() >= kept) {
            const qsizetype at = whole.size();
            whole.resize(at + kept);
            got = std::max<qint64>(reply->read(whole.data() + at, kept), 0);
            whole.resize(at + got);
        } else if (kept > 0) {
            QByteArray piece = reply->read(kept);
            got = piece.size();
            if (got > 0) pieces.append(std::move(piece));
        }
        total += got;
        const qint64 dropped = n > kept ? std::max<qint64>(reply->skip(n - kept), 0) : 0;
        largest = std::max(largest, got + dropped);
        ++sliceCount;
    }
    if (reply->bytesAvailable() > 0 && !scheduled) {
        scheduled = true;
        QTimer::singleShot(0, &context, [this] {
            scheduled = false;
            takeSlice();
        });
    }
}

QCoro::Task<QByteArray> ReplyBody::take() {
    while (reply && reply->bytesAvailable() > 0) {
        takeSlice();
        if (reply && reply->bytesAvailable() > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (pieces.isEmpty()) co_return std::move(whole);
    // A body longer than its announced length went on in pieces after the buffer.
    if (!whole.isEmpty()) pieces.prepend(std::move(whole));
    QList<QByteArray> parts = std::move(pieces);
    pieces.clear();
    if (total <= kJoinOnTheSpot) co_return joined(parts, total);
    QFuture<QByteArray> joining = QtConcurrent::run(&joined, parts, total);
    parts.clear();
    co_return co_await joining;
}

}  // namespace morvel
