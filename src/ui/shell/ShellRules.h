#pragma once
// What the dashboard's grids, the folder screen and the management screen show, decided without
// widgets: the tiling of the grids, the cut texts, the folder page size, the management screen's
// layout and tabs, and the time since a device's last contact.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace morvel {

// ---- grids of device and folder tiles ----
struct GridTiling {
    int columns = 1;
    double tile = 0;  // the side of each square tile
};
inline constexpr int kGridMargin = 8;
inline constexpr int kGridGap = 10;
// The tiling for a grid of the given width: the available width (less a margin of 8 on each side)
// is shared by ceil(available / 190) columns (at least one), 10 apart.
GridTiling gridTiling(double width);
// The size a grid of `count` tiles takes at the given width (margins included).
double gridHeight(double width, int count);
// The side of the tiles of a grid that shows all its `count` tiles in the given height: the tile
// of the width's tiling, smaller where its rows would not fit (but never below `smallest`).
double fittedTile(double width, double height, int count, double smallest = 100);

// Where an arrow key (or Home, End) moves the focus in a page of `count` tiles in `columns`
// columns: Left and Right follow the reading order across the rows, Up and Down keep the column
// (Down from above a short last row lands on the last tile). A move past the first or the last
// tile leaves the page: pageStep is -1 or +1 and the tile is found on that page by gridLanding.
struct GridStep {
    int index = -1;    // the tile on this page, or -1 when the move leaves it
    int pageStep = 0;  // -1, +1 when it leaves the page, else 0
    int column = -1;   // the column kept on the other page (Up, Down), -1 for Left and Right
    friend bool operator==(const GridStep&, const GridStep&) = default;
};
GridStep gridStep(int index, int count, int columns, int key);
// The tile a move that left a page lands on, on the page of `count` tiles it went to: the first
// (Right) or the last tile (Left), or the column kept in the first row (Down) or the last (Up).
int gridLanding(const GridStep& step, int count, int columns);

// The text whole when it has fewer than `limit` characters, otherwise its first `limit - 3`
// characters followed by "...".
QString cutText(const QString& text, int limit);
// A card's subtitle: the description, or the model name when the description is empty, cut at 20.
QString cardSubtitle(const QString& description, const QString& modelName);
inline constexpr int kSubtitleLimit = 20;
// What a screen reader calls a device card: "IMEI, subtitle, status", the subtitle uncut and the
// status in the catalogue's words: online or offline for a device of the account, connected for
// one on a port.
QString cardAccessibleName(const QString& imei, const QString& modelName, const QString& description,
                           const QString& status, const QString& source);
inline constexpr int kFolderNameLimit = 16;

// The folder screen's page size for a window: (width / 200) x ((height - 100) / 200), each factor
// at least 1, so that a small window still pages.
int folderPageSize(int windowWidth, int windowHeight);
// The folder names of the set that contain the search text (both lower-cased), in order.
QStringList matchingFolders(const QStringList& folders, const QString& search);

// ---- management screen ----
inline constexpr int kWideManagementWidth = 1230;
inline bool isWideManagement(int windowWidth) { return windowWidth >= kWideManagementWidth; }

enum class SidebarTab { status, settings, sensors, categories, backup, upload, emnify };
// The tabs a device gets, in order: Tools only when the source is not COM (in any case), Sim
// card only with SIM card data.
QList<SidebarTab> visibleTabs(const QString& source, bool hasSimData);

// The model line of the title block: the version alone when the model name equals it, otherwise
// "<model> - <version>".
QString modelLine(const QString& modelName, const QString& version);
// Whether a status is shown in the success colour.
bool isOnlineStatus(const QString& status);

// The whole seconds from the timestamp (milliseconds since the epoch, as text) to now (ms since
// the epoch), truncated toward zero; a timestamp that is not an integer, or lies beyond the dates
// a clock can show, counts as now.
std::int64_t secondsSinceContact(const QString& timestampMs, std::int64_t nowMs);
// The text of a number of seconds as "<days> d. HH:MM:SS" in the language ("uk" uses its own
// abbreviation of days; anything else, or none, English). Empty text gives "0 d. 00:00:00"; a text
// that is not an integer, or an integer of 0 or less, is given back unchanged.
QString convert(const QString& seconds, const std::optional<QString>& language = std::nullopt);

}  // namespace morvel
