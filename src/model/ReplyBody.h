#pragma once
// Takes a reply's body as it arrives, a bounded slice per turn of the event loop, so that a large
// or endless body never keeps the window's thread busy between two frames:
// - a body that announces its length (within the cap) is read in place into one buffer of that
//   size;
// - any other body is kept as the pieces the reply hands over (taken without a copy where the
//   reply's buffer allows), and joined into one on a worker once the reply has ended.
// Past the cap nothing more is kept: the reply's size limit aborts it.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace morvel {

class ReplyBody {
public:
    // The most taken from the reply in one turn of the event loop.
    static constexpr qint64 kSliceBytes = 256 * 1024;
    // Pieces up to this size in all are joined on the spot; larger bodies on a worker.
    static constexpr qint64 kJoinOnTheSpot = 512 * 1024;

    // Collects from now on; a cap of zero or less sets none.
    ReplyBody(QNetworkReply* reply, qint64 maxBytes);
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    // The whole body, once the reply has finished: what is still unread is taken a slice per turn.
    QCoro::Task<QByteArray> take();

    // Bytes kept so far.
    qint64 received() const { return total; }
    // The largest slice taken in one turn, and how many were taken (for tests).
    qint64 largestSlice() const { return largest; }
    int slices() const { return sliceCount; }

private:
    void takeSlice();

    QPointer<QNetworkReply> reply;
    QObject context;  // ends the collecting when this object goes
    qint64 cap;
    bool sized = false;  // `whole` was sized from the announced length
    QByteArray whole;
    QList<QByteArray> pieces;
    qint64 total = 0;
    qint64 largest = 0;
    int sliceCount = 0;
    bool scheduled = false;  // a slice is due on the next turn
};

}  // namespace morvel
