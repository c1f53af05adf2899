/*
 * Decides what the dashboard shows from the state alone, with no widgets involved. It works out
 * how many tiles fit an area, which body fits the current mode and search query, and whether the
 * paging bar is needed. It also turns the result words of adding or deleting a device into
 * localized toasts. Ports a scan could not open become a notice, which is shown as a long error
 * toast.
 */
#include "DashboardRules.h"

#include "state/Data.h"
#include "kit/AppLocalizations.h"

#include <algorithm>

namespace morvel::dashboard {

using namespace std::chrono_literals;

// Integer division per axis, each floored at one. For example, a 400×300 area gives 2 columns
// (400/180) and 1 row (300/165), so the page size is 2; a 100×100 area still gives 1.
int pageSizeFor(QSize area) {
    const int columns = std::max(1, area.width() / kTileWidth);
    const int rows = std::max(1, area.height() / kTileHeight);
    return columns * rows;
}

BodyKind bodyKindFor(Data& data, const QString& query) {
    // Device mode leaves the matching to Data::shownTrackers. Folder mode compares lower-cased
    // folder names itself, so a list with no folders always gives noFolders.
    if (data.dashboardType == 0) return data.shownTrackers(query).isEmpty() ? BodyKind::noDevices : BodyKind::content;
    const QString needle = query.toLower();
    const bool any = std::any_of(data.devices().folders.begin(), data.devices().folders.end(),
                                 [&](const QString& name) { return name.toLower().contains(needle); });
    return any ? BodyKind::content : BodyKind::noFolders;
}

bool showsPagingBar(const Data& data) { return data.dashboardType == 0 && data.shownTotalPages() > 1; }

ResultToast addResultToast(const QString& result) {
    const AppLocalizations& t = AppLocalizations::current();
    // Checked in order; any word not listed here counts as success. "unauthorized" stays up 3s,
    // the other errors 2s.
    if (result == QLatin1String("unauthorized")) return {t.deviceOfAnotherCompany(), ToastType::error, 3s};
    if (result == QLatin1String("ERROR") || result == QLatin1String("timeout"))
        return {t.unknownError(), ToastType::error, 2s};
    if (result == QLatin1String("NOT CONNECTED")) return {t.deviceIsOffline(), ToastType::error, 2s};
    if (result == QLatin1String("not found")) return {t.imeiIncorrect(), ToastType::error, 2s};
    return {t.deviceAddedSuccessfully(), ToastType::success, 2s};
}

ResultToast deleteResultToast(const QString& result) {
    const AppLocalizations& t = AppLocalizations::current();
    if (result == QLatin1String("unauthorized")) return {t.deviceOfAnotherCompany(), ToastType::error, 3s};
    // An empty result reads as "not connected", and this is checked before the named words.
    if (result.isEmpty()) return {t.deviceNotConnected(), ToastType::error, 2s};
    if (result == QLatin1String("BAD TOKEN")) return {t.deviceOfAnotherCompany(), ToastType::error, 3s};
    if (result == QLatin1String("ERROR") || result == QLatin1String("timeout"))
        return {t.unknownError(), ToastType::error, 2s};
    if (result == QLatin1String("not found")) return {t.imeiIncorrect(), ToastType::error, 2s};
    return {t.deletedSuccessfully(), ToastType::success, 2s};
}

std::optional<PortNotice> portNotice(const QList<RefusedPort>& refused, bool onLinux) {
    QStringList lines;
    const AppLocalizations& t = AppLocalizations::current();
    for (const RefusedPort& port : refused) {
        switch (port.refusal) {
        case PortRefusal::permissionDenied: {
            QString line = t.portAccessDenied(port.portName);
            // The Linux hint names the port's group, or "dialout" when that group is empty.
            if (onLinux) line += u' ' + t.portGroupFix(port.group.isEmpty() ? QStringLiteral("dialout") : port.group);
            lines << line;
            break;
        }
        case PortRefusal::inUse:
            lines << t.portInUse(port.portName);
            break;
        // Ports marked none add no line, so a list holding only those yields no notice.
        case PortRefusal::none:
            break;
        }
    }
    if (lines.isEmpty()) return std::nullopt;
    return PortNotice{t.portsNotOpened(qint64(lines.size())), lines.join(u'\n')};
}

std::optional<ResultToast> portNoticeToast(const Data& data, bool whenEmpty) {
    const auto device = [](const TrackerDataPtr& entry) { return entry != nullptr; };
    // Null entries of the list do not count as devices.
    if (!whenEmpty && std::none_of(data.devices().trackers.cbegin(), data.devices().trackers.cend(), device))
        return std::nullopt;
    const std::optional<PortNotice> notice = portNotice(data.devices().refusedPorts, kOnLinux);
    if (!notice) return std::nullopt;
    // Long enough to read a command off it.
    return ResultToast{notice->heading + u'\n' + notice->text, ToastType::error, 10s};
}

}  // namespace morvel::dashboard
