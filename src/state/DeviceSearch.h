#pragma once
// The device list's search: the texts each entry of the list is matched against, kept for the
// whole list in one contiguous block, so that a keystroke walks the list once, lowers nothing and
// allocates nothing per device.

#include "model/TrackerData.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace morvel {

// The parts a walk over a long list is shared out in (DeviceSearch::sync, DeviceSearch::matching).
inline constexpr std::size_t kDeviceSearchParts = 4;

// One token of a search query (the query is split at ","; blank tokens are dropped).
struct SearchToken {
    QString text;   // trimmed
    QString lower;  // trimmed and in lower case
    bool digitsOnly = false;
    bool caseless = false;  // text == lower
};

std::vector<SearchToken> searchTokensOf(const QString& query);

// Whether a device with these texts matches one of the tokens: the IMEI holds the token as typed,
// or (for a token that is not all digits) the lower-case description or version holds it in lower
// case. No tokens match everything.
bool searchTextsMatch(QStringView imei, QStringView lowerDescription, QStringView lowerVersion,
                      const std::vector<SearchToken>& tokens);

class DeviceSearch {
public:
    // Brings the kept texts up to the list: an entry whose device, IMEI, description, version or
    // source has changed since the last call has its texts made again (or only noted, when the
    // new text is equal to the old one); the others are left alone.
    void sync(const QList<TrackerDataPtr>& list);

    // The texts of records that no list holds yet, made on any thread (a search synced to just
    // those records): the window's thread hands them to `adopt` before the records join its list,
    // so that the walk after they join finds their texts made.
    static DeviceSearch prepare(const QList<TrackerDataPtr>& devices);
    // Takes the texts of a prepared search; the next sync whose list holds those records uses
    // them (and drops those of records the list does not hold).
    void adopt(DeviceSearch&& prepared);

    // Whether no SERVER entry stands before an entry that is not one (as of the last sync).
    bool serverEntriesLast() const;

    // Positions in the list (synced just before) of the entries that match the query, optionally
    // of one folder (compared exactly), in list order; with `comFirst`, those of COM entries
    // first, then the others, each group in its order. Valid until the next call.
    const std::vector<qsizetype>& matching(const QList<TrackerDataPtr>& list, const QString& query,
                                           const QString& folder, bool comFirst);

private:
    enum class Source : quint8 { server, com, other };
    // What tells whether an entry's texts are still those of its device.
    struct Entry {
        const TrackerData* device = nullptr;
        // The texts the kept ones were made from (the very characters, see `kept`).
        const QChar* imei = nullptr;
        const QChar* description = nullptr;
        const QChar* version = nullptr;
        const QChar* source = nullptr;
        qint32 imeiSize = 0;
        qint32 descriptionSize = 0;
        qint32 versionSize = 0;
        qint32 sourceSize = 0;
    };
    // What a keystroke reads of an entry, kept apart from the above so that its walk over the
    // list reads as little as it can.
    struct Span {
        const TrackerData* device = nullptr;
        // "<imei>,<lower-case description>,<lower-case version>" at `at` in `text`. A token never
        // holds ",", so it is found in the whole stretch only where it is found in one of its parts.
        qsizetype at = 0;
        qint32 length = 0;
        qint32 imeiSize = 0;
        Source kind = Source::other;
    };

    using Texts = std::array<QString, 4>;

    bool isCurrent(const Entry& entry, const TrackerData* device) const;
    void makeTexts(std::size_t index, const TrackerData* device);
    // Notes the device's texts as the entry's when they equal those its texts were made from
    // (a text assigned again with the same value); false when one differs.
    bool keepEqualTexts(std::size_t index, const TrackerData* device);
    void reorder(const QList<TrackerDataPtr>& list);
    bool joinAdopted(const QList<TrackerDataPtr>& list);
    void compact();
    // The matches among the entries from `from` up to `to`, in order, added to `com` and `other`.
    void matchPart(const QChar* all, const std::vector<SearchToken>& tokens, const QString& folder, bool comFirst,
                   std::size_t from, std::size_t to, std::vector<qsizetype>& com, std::vector<qsizetype>& other) const;

    std::vector<Entry> entries;  // one per entry of the list, in its order
    std::vector<Span> spans;     // the same
    // Copies of the texts of each entry's device as they were when its search texts were made.
    // Holding them keeps their characters where they are and unchanged, so a device's text still
    // at the same place with the same size is that very text.
    std::vector<Texts> kept;
    // Adopted texts of records not yet in the list, until the next sync that reorders.
    std::vector<Entry> adoptedEntries;
    std::vector<Span> adoptedSpans;
    std::vector<Texts> adoptedKept;
    QString text;                       // the search texts of every entry, one stretch after another
    qsizetype inUse = 0;                // characters of `text` that an entry refers to
    std::vector<qsizetype> com, other;  // the last result, kept for their room
    // What the parts of a shared walk found, kept for their room likewise: the entries of each part
    // whose texts must be made again; the matches of each part after the first.
    std::array<std::vector<std::size_t>, kDeviceSearchParts> stale;
    struct PartFound {
        std::vector<qsizetype> com, other;
    };
    std::array<PartFound, kDeviceSearchParts> partsFound;
    bool serverLast = true;  // no SERVER entry stood before another at the last sync
};

}  // namespace morvel
