#pragma once
// What the dashboard shows, decided from the state alone: the page size that fits the content
// area, which body stands in the screen, and the side menu's result toasts.

#include "link/SerialBackend.h"
#include "state/Feedback.h"

#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

namespace morvel {

class Data;

namespace dashboard {

inline constexpr int kTileWidth = 180;
inline constexpr int kTileHeight = 165;

// Columns of 180 and rows of 165 that fit the area (at least one of each), multiplied.
int pageSizeFor(QSize area);

enum class BodyKind { noDevices, noFolders, content };

// Device mode (dashboardType 0): noDevices when no device matches the query. Folder mode: noFolders
// when no folder name contains the query (both in lower case). Otherwise the content.
BodyKind bodyKindFor(Data& data, const QString& query);

// Whether the paging bar stands under the content: device mode with more than one page.
bool showsPagingBar(const Data& data);

// A toast the side menu shows for a result word of adding or deleting a device.
struct ResultToast {
    QString text;
    ToastType type = ToastType::error;
    std::chrono::milliseconds duration{2000};
    friend bool operator==(const ResultToast&, const ResultToast&) = default;
};
ResultToast addResultToast(const QString& result);
ResultToast deleteResultToast(const QString& result);

// What the dashboard tells of the ports a scan could not open: a heading that counts them, and a
// text that names each port with what to do: for a port the user may not open, on Linux, joining
// the group that owns it (by default "dialout") and logging in again; for a port another program
// holds, closing it there. None when no port was refused.
struct PortNotice {
    QString heading;
    QString text;
    friend bool operator==(const PortNotice&, const PortNotice&) = default;
};
std::optional<PortNotice> portNotice(const QList<RefusedPort>& refused, bool onLinux);
#ifdef Q_OS_LINUX
inline constexpr bool kOnLinux = true;
#else
inline constexpr bool kOnLinux = false;
#endif
// The notice as the toast that follows a scan; none when no port was refused, or, unless
// `whenEmpty`, when the list holds no device (the empty state then tells it in place of "No
// devices found").
std::optional<ResultToast> portNoticeToast(const Data& data, bool whenEmpty);

}  // namespace dashboard
}  // namespace morvel
