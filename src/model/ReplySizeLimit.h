#pragma once
// A cap on how much of a reply's body is taken in. A reply that announces a longer body, or
// delivers more than the cap, is aborted, and exceeded() tells this apart from other
// cancellations. Each server call sets a cap far above its largest real reply, so only a broken
// or hostile server ever meets it.

#include "model/CurlReply.h"

#include <QNetworkReply>
#include <QObject>

namespace morvel {

// The caps of the servers' replies.
inline constexpr qint64 kDeviceServerReplyLimit = 32 * 1024 * 1024;  // device list, device data, scans
inline constexpr qint64 kAccountServerReplyLimit = 1024 * 1024;      // sign-in and account replies
inline constexpr qint64 kSchemeServerReplyLimit = 64 * 1024 * 1024;  // every scheme of every version

class ReplySizeLimit {
public:
    // Watches the reply from now on; a cap of zero or less sets none.
    ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes) : limit(maxBytes) {
        if (!reply || maxBytes <= 0) return;
        // The client's own replies stop from inside the transfer, before a compressed body can
        // inflate far past the cap; the signal below still tells this object.
        if (auto* own = qobject_cast<CurlReply*>(reply)) own->setBodyLimit(maxBytes);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &context,
                         [this, reply](qint64 received, qint64 total) {
                             if (over || (received <= limit && total <= limit)) return;
                             over = true;
                             // Aborted from the event loop, not inside the reply's own signal.
                             QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                         });
    }
    ReplySizeLimit(const ReplySizeLimit&) = delete;
    ReplySizeLimit& operator=(const ReplySizeLimit&) = delete;

    // The reply went past the cap and was aborted for it; its body is not to be used.
    bool exceeded() const { return over; }
    qint64 maxBytes() const { return limit; }

private:
    QObject context;  // ends the watch when this object goes
    qint64 limit;
    bool over = false;
};

}  // namespace morvel
