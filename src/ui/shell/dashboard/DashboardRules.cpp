#include "DashboardRules.h"

#include "Data.h"
#include "ShellRules.h"
#include "kit/AppLocalizations.h"

#include <algorithm>
#include <cmath>

namespace morvel::dashboard {

using namespace std::chrono_literals;

int pageSizeFor(QSize area) {
    const int width = std::max(0, area.width()), height = std::max(0, area.height());
    const GridTiling tiling = gridTiling(width);
    // The grid's content is as high as its rows (rounded up, as the grid sizes it): the rows whose
    // content still fits the height.
    const double step = tiling.tile + kGridGap;
    int rows = step > 0 ? int((height - 2 * kGridMargin + kGridGap) / step) + 1 : 1;
    while (rows > 1 && std::ceil(gridHeight(width, rows * tiling.columns)) > height) --rows;
    return tiling.columns * std::max(1, rows);
}

BodyKind bodyKindFor(Data& data, const QString& query) {
    if (data.dashboardType == 0) return data.getTrackers(query).isEmpty() ? BodyKind::noDevices : BodyKind::content;
    const QString needle = query.toLower();
    const bool any = std::any_of(data.folders.begin(), data.folders.end(),
                                 [&](const QString& name) { return name.toLower().contains(needle); });
    return any ? BodyKind::content : BodyKind::noFolders;
}

bool showsPagingBar(const Data& data) { return data.dashboardType == 0 && data.totalPages() > 1; }

ResultToast addResultToast(const QString& result) {
    const AppLocalizations& t = AppLocalizations::current();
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
    if (result.isEmpty()) return {t.deviceNotConnected(), ToastType::error, 2s};
    if (result == QLatin1String("BAD TOKEN")) return {t.deviceOfAnotherCompany(), ToastType::error, 3s};
    if (result == QLatin1String("ERROR") || result == QLatin1String("timeout"))
        return {t.unknownError(), ToastType::error, 2s};
    if (result == QLatin1String("not found")) return {t.imeiIncorrect(), ToastType::error, 2s};
    return {t.deletedSuccessfully(), ToastType::success, 2s};
}

}  // namespace morvel::dashboard
