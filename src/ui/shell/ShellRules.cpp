/*
 * Computes widget-free layout and text rules from sizes, counts and strings. gridTiling underlies
 * gridHeight and fittedTile. gridStep decides a key's move within one page, and gridLanding places
 * a move that left it on the new page. cardAccessibleName reads the current catalogue, and convert
 * reads one chosen by language.
 */
#include "ShellRules.h"

#include "model/Numbers.h"
#include "model/TrackerData.h"
#include "kit/AppLocalizations.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace morvel {

GridTiling gridTiling(double width) {
    // Clamped at zero, so a very narrow grid still gets one column, with a tile of 0.
    const double available = std::max(0.0, width - 2 * kGridMargin);
    // ceil keeps each tile at most 190 wide. Width 416: available 400, ceil(2.1) = 3 columns, tile
    // (400 - 20) / 3 ≈ 126.7.
    const int columns = std::max(1, int(std::ceil(available / 190.0)));
    const double tile = std::max(0.0, (available - kGridGap * (columns - 1)) / columns);
    return {columns, tile};
}

double gridHeight(double width, int count) {
    if (count <= 0) return 0;
    const GridTiling t = gridTiling(width);
    // Rows round up. 7 tiles at width 416 make 3 rows: 16 + 3 × 126.7 + 20 = 416.
    const int rows = (count + t.columns - 1) / t.columns;
    return 2 * kGridMargin + rows * t.tile + (rows - 1) * kGridGap;
}

double fittedTile(double width, double height, int count, double smallest) {
    const GridTiling t = gridTiling(width);
    if (count <= 0) return t.tile;
    const int rows = (count + t.columns - 1) / t.columns;
    const double room = (height - 2 * kGridMargin - (rows - 1) * kGridGap) / rows;
    // When the rows fit, the width's tile is kept; otherwise the fitted size is used, but it never
    // drops below smallest unless the width's tile is already smaller.
    if (room >= t.tile) return t.tile;
    return std::max(std::min(t.tile, smallest), room);
}

GridStep gridStep(int index, int count, int columns, int key) {
    // An empty page or an index outside it gives the default step, index -1 with no page move.
    if (count <= 0 || index < 0 || index >= count) return {};
    columns = std::max(1, columns);
    const int column = index % columns;
    const int lastRow = (count - 1) / columns;
    switch (key) {
    case Qt::Key_Left:
        return index > 0 ? GridStep{index - 1} : GridStep{-1, -1};
    case Qt::Key_Right:
        return index + 1 < count ? GridStep{index + 1} : GridStep{-1, +1};
    case Qt::Key_Up:
        return index >= columns ? GridStep{index - columns} : GridStep{-1, -1, column};
    case Qt::Key_Down:
        if (index + columns < count) return {index + columns};
        // 7 tiles in 3 columns: Down from 5 finds 8 past the end, but row 1 is above the last row,
        // so it lands on 6. From 6 it leaves the page, keeping column 0.
        if (index / columns < lastRow) return {count - 1};
        return {-1, +1, column};
    case Qt::Key_Home:
        return {0};
    case Qt::Key_End:
        return {count - 1};
    default:
        return {index};
    }
}

int gridLanding(const GridStep& step, int count, int columns) {
    if (count <= 0) return -1;
    columns = std::max(1, columns);
    // Column -1 marks Left or Right: Left lands on the last tile, Right on the first.
    if (step.column < 0) return step.pageStep < 0 ? count - 1 : 0;
    if (step.pageStep > 0) return std::min(step.column, count - 1);
    // Up keeps the column in the last row. For column 2 on a page of 7 in 3 columns, 6 / 3 × 3 + 2
    // = 8 is past the end, so it moves up a row to 5.
    int landing = (count - 1) / columns * columns + step.column;
    if (landing >= count) landing -= columns;
    return std::clamp(landing, 0, count - 1);
}

QString cutText(const QString& text, int limit) {
    // At limit 20, a text of 20 characters becomes its first 17 plus "...", 20 in all.
    if (text.size() < limit) return text;
    return text.left(limit - 3) + QStringLiteral("...");
}

QString cardSubtitle(const QString& description, const QString& modelName) {
    return cutText(description.isEmpty() ? modelName : description, kSubtitleLimit);
}

QString cardAccessibleName(const QString& imei, const QString& modelName, const QString& description,
                           const QString& status, const QString& source) {
    const AppLocalizations& t = AppLocalizations::current();
    // Any source other than the server counts as connected, whatever its status.
    const QString state = !TrackerData::isServerSource(source) ? t.connectedLabel()
                          : isOnlineStatus(status)             ? t.onlineLabel()
                                                               : t.offlineLabel();
    QStringList parts{imei};
    const QString subtitle = description.isEmpty() ? modelName : description;
    if (!subtitle.isEmpty()) parts << subtitle;
    parts << state.toLower();
    return parts.join(QStringLiteral(", "));
}

int folderPageSize(int windowWidth, int windowHeight) {
    // A window of 1000 × 700 gives 5 columns × 3 rows = 15 folders a page.
    const int columns = std::max(1, windowWidth / 200);
    const int rows = std::max(1, (windowHeight - 100) / 200);
    return columns * rows;
}

QStringList matchingFolders(const QStringList& folders, const QString& search) {
    // An empty search matches every folder.
    const QString needle = search.toLower();
    QStringList out;
    for (const QString& f : folders)
        if (f.toLower().contains(needle)) out << f;
    return out;
}

QList<SidebarTab> visibleTabs(const QString& source, bool hasSimData) {
    QList<SidebarTab> tabs{SidebarTab::status, SidebarTab::settings, SidebarTab::sensors};
    if (!TrackerData::isComSource(source)) tabs << SidebarTab::categories;
    tabs << SidebarTab::backup << SidebarTab::upload;
    if (hasSimData) tabs << SidebarTab::emnify;
    return tabs;
}

QString modelLine(const QString& modelName, const QString& version) {
    // Equal strings show once rather than as "X - X".
    if (modelName == version) return version;
    return modelName + QStringLiteral(" - ") + version;
}

bool isOnlineStatus(const QString& status) { return status.toLower() == QStringLiteral("online"); }

std::int64_t secondsSinceContact(const QString& timestampMs, std::int64_t nowMs) {
    // The clock's own range: 100,000,000 days either side of the epoch.
    constexpr std::int64_t kLimit = 8'640'000'000'000'000;
    std::int64_t then = nowMs;
    if (const auto parsed = parseInteger(timestampMs); parsed && *parsed >= -kLimit && *parsed <= kLimit)
        then = *parsed;
    // Integer division truncates toward zero; a timestamp in the future gives a negative count.
    return (nowMs - then) / 1000;
}

QString convert(const QString& seconds, const std::optional<QString>& language) {
    const AppLocalizations& l10n = AppLocalizations::forLanguage(language.value_or(QStringLiteral("en")));
    if (seconds.isEmpty()) return l10n.uptimeZero();
    const auto s = parseInteger(seconds);
    // Text that does not parse, or a count of 0 or less, comes back as given. 90061 seconds is 1
    // day, 01:01:01.
    if (!s || *s <= 0) return seconds;
    const std::int64_t days = *s / 86400;
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString time =
        two((*s % 86400) / 3600) + QLatin1Char(':') + two((*s % 3600) / 60) + QLatin1Char(':') + two(*s % 60);
    return l10n.uptimeDays(QString::number(days), time);
}

}  // namespace morvel
