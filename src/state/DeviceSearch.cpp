#include "DeviceSearch.h"

#include "model/ReleaseOnWorker.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace morvel {

namespace {

bool isDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// From how many entries on the texts a list leaves behind are freed on a worker.
constexpr std::size_t kReleasedOnWorker = 10000;

// How far ahead of the entry being checked the devices' records are asked for, so that they are
// at hand when the walk comes to them.
constexpr qsizetype kLookAhead = 16;

void prefetchDevice(const TrackerData* device) {
    if (!device) return;
    __builtin_prefetch(&device->imei);
    __builtin_prefetch(&device->description);
}

// From how many entries on a walk over the list is shared out in parts among the pool's threads,
// the calling one taking a part too, while the calling thread waits: a walk over a hundred
// thousand devices takes some 4 ms of one thread, most of it reading the records from memory.
constexpr std::size_t kSharedWalk = 20000;

// Runs `part(index, from, to)` over [0, size) in the parts of a shared walk, or in one part.
template <typename Part>
void walkInParts(std::size_t size, Part part) {
    if (size < kSharedWalk) {
        part(std::size_t(0), std::size_t(0), size);
        return;
    }
    std::array<std::size_t, kDeviceSearchParts> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = i;
    QtConcurrent::blockingMap(parts, [size, &part](const std::size_t& index) {
        part(index, size * index / kDeviceSearchParts, size * (index + 1) / kDeviceSearchParts);
    });
}

}  // namespace

std::vector<SearchToken> searchTokensOf(const QString& query) {
    std::vector<SearchToken> tokens;
    for (const QStringView part : QStringView(query).split(u',')) {
        const QStringView trimmed = part.trimmed();
        if (trimmed.isEmpty()) continue;
        SearchToken token;
        token.text = trimmed.toString();
        token.lower = token.text.toLower();
        token.digitsOnly = isDigits(trimmed);
        token.caseless = token.text == token.lower;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool searchTextsMatch(QStringView imei, QStringView lowerDescription, QStringView lowerVersion,
                      const std::vector<SearchToken>& tokens) {
    if (tokens.empty()) return true;
    for (const SearchToken& token : tokens) {
        if (imei.contains(token.text)) return true;
        if (token.digitsOnly) continue;
        if (lowerDescription.contains(token.lower) || lowerVersion.contains(token.lower)) return true;
    }
    return false;
}

bool DeviceSearch::isCurrent(const Entry& entry, const TrackerData* device) const {
    if (entry.device != device) return false;
    if (!device) return true;
    return entry.imei == device->imei.constData() && entry.imeiSize == device->imei.size() &&
           entry.description == device->description.constData() &&
           entry.descriptionSize == device->description.size() && entry.version == device->version.constData() &&
           entry.versionSize == device->version.size() && entry.source == device->source.constData() &&
           entry.sourceSize == device->source.size();
}

bool DeviceSearch::keepEqualTexts(std::size_t index, const TrackerData* device) {
    Entry& entry = entries[index];
    if (!device || entry.device != device) return false;
    Texts& texts = kept[index];
    if (texts[0] != device->imei || texts[1] != device->description || texts[2] != device->version ||
        texts[3] != device->source)
        return false;
    texts = {device->imei, device->description, device->version, device->source};
    entry.imei = texts[0].constData();
    entry.description = texts[1].constData();
    entry.version = texts[2].constData();
    entry.source = texts[3].constData();
    return true;
}

void DeviceSearch::makeTexts(std::size_t index, const TrackerData* device) {
    if (keepEqualTexts(index, device)) return;
    Entry& entry = entries[index];
    Span& span = spans[index];
    Texts& texts = kept[index];
    inUse -= span.length;
    if (!device) {
        entry = Entry{};
        span = Span{};
        texts = {};
        return;
    }
    texts = {device->imei, device->description, device->version, device->source};
    entry.device = device;
    entry.imei = texts[0].constData();
    entry.imeiSize = static_cast<qint32>(texts[0].size());
    entry.description = texts[1].constData();
    entry.descriptionSize = static_cast<qint32>(texts[1].size());
    entry.version = texts[2].constData();
    entry.versionSize = static_cast<qint32>(texts[2].size());
    entry.source = texts[3].constData();
    entry.sourceSize = static_cast<qint32>(texts[3].size());
    span.device = device;
    span.imeiSize = entry.imeiSize;
    // Read as the record reads it, without regard to case, so that the search orders the entries
    // as sortDevices and the screens tell them apart.
    if (TrackerData::isServerSource(texts[3]))
        span.kind = Source::server;
    else if (TrackerData::isComSource(texts[3]))
        span.kind = Source::com;
    else
        span.kind = Source::other;

    const QString lowerDescription = texts[1].toLower();
    const QString lowerVersion = texts[2].toLower();
    span.at = text.size();
    text.append(texts[0]).append(u',').append(lowerDescription).append(u',').append(lowerVersion);
    span.length = static_cast<qint32>(text.size() - span.at);
    inUse += span.length;
}

namespace {

// Where each device stands among the kept entries: an open-addressing table keyed by the record's
// address (a node per device would cost an allocation each on lists of 100,000).
class PlaceTable {
public:
    explicit PlaceTable(std::size_t count) {
        std::size_t size = 16;
        while (size < 2 * count) size *= 2;
        cells.assign(size, Slot{});
        mask = size - 1;
    }
    // Keeps the first place given for a device.
    void insert(const TrackerData* device, std::size_t place) {
        for (std::size_t i = slotOf(device);; i = (i + 1) & mask) {
            if (cells[i].device == device) return;
            if (!cells[i].device) {
                cells[i] = {device, place};
                return;
            }
        }
    }
    // The place of the device, or npos.
    std::size_t find(const TrackerData* device) const {
        for (std::size_t i = slotOf(device);; i = (i + 1) & mask) {
            if (cells[i].device == device) return cells[i].place;
            if (!cells[i].device) return npos;
        }
    }
    static constexpr std::size_t npos = std::size_t(-1);

private:
    struct Slot {
        const TrackerData* device = nullptr;
        std::size_t place = 0;
    };
    std::size_t slotOf(const TrackerData* device) const {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(device));
        return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
    }
    std::vector<Slot> cells;
    std::size_t mask = 0;
};

}  // namespace

// The list has changed its order or size: the entries of devices still in it (or adopted for it)
// move to their new places, those of new devices start empty. A device the list holds twice gets
// its texts made again at its second place.
void DeviceSearch::reorder(const QList<TrackerDataPtr>& list) {
    if (joinAdopted(list)) return;
    const std::size_t adoptedBase = entries.size();
    PlaceTable places(entries.size() + adoptedEntries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].device) places.insert(entries[i].device, i);
    for (std::size_t i = 0; i < adoptedEntries.size(); ++i)
        if (adoptedEntries[i].device) places.insert(adoptedEntries[i].device, adoptedBase + i);
    std::vector<Entry> moved(static_cast<std::size_t>(list.size()));
    std::vector<Span> movedSpans(moved.size());
    std::vector<Texts> movedTexts(moved.size());
    inUse = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const std::size_t from = list[i] ? places.find(list[i].get()) : PlaceTable::npos;
        if (from == PlaceTable::npos) continue;
        const bool adopted = from >= adoptedBase;
        Entry& entry = adopted ? adoptedEntries[from - adoptedBase] : entries[from];
        // Taken already, for an earlier place of the same device.
        if (!entry.device) continue;
        const auto to = static_cast<std::size_t>(i);
        moved[to] = entry;
        movedSpans[to] = adopted ? adoptedSpans[from - adoptedBase] : spans[from];
        movedTexts[to] = std::move(adopted ? adoptedKept[from - adoptedBase] : kept[from]);
        entry.device = nullptr;
        inUse += movedSpans[to].length;
    }
    entries = std::move(moved);
    spans = std::move(movedSpans);
    // The texts of the devices that left the list may be the last hold on them (a cleared list of a
    // hundred thousand devices): a long list's are let go of on a worker.
    std::vector<Texts> left = std::exchange(kept, std::move(movedTexts));
    left.insert(left.end(), std::make_move_iterator(adoptedKept.begin()), std::make_move_iterator(adoptedKept.end()));
    if (left.size() >= kReleasedOnWorker) releaseOnWorker(std::move(left));
    adoptedEntries.clear();
    adoptedSpans.clear();
    adoptedKept.clear();
}

// The list as a fill leaves it: a first part of the kept entries, in order, then every adopted
// one, in order. The first part may go on past the kept entries (entries the search never walked,
// such as the COM ports put before a first fill): those start empty, their texts made by the walk.
// The two are joined in the larger one's room, which is already in memory.
bool DeviceSearch::joinAdopted(const QList<TrackerDataPtr>& list) {
    const auto size = static_cast<std::size_t>(list.size());
    const std::size_t added = adoptedEntries.size();
    if (added == 0 || size < added) return false;
    const std::size_t before = size - added;
    for (std::size_t i = 0; i < std::min(before, entries.size()); ++i)
        if (entries[i].device != list[qsizetype(i)].get()) return false;
    for (std::size_t i = 0; i < added; ++i)
        if (adoptedEntries[i].device != list[qsizetype(before + i)].get()) return false;
    entries.resize(before);
    spans.resize(before);
    kept.resize(before);
    const auto join = [before, added](auto& first, auto& second) {
        if (before <= added) {
            second.insert(second.begin(), std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
            first = std::move(second);
        } else {
            first.insert(first.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
        }
        second.clear();
    };
    join(entries, adoptedEntries);
    join(spans, adoptedSpans);
    join(kept, adoptedKept);
    inUse = 0;
    for (const Span& span : spans) inUse += span.length;
    return true;
}

DeviceSearch DeviceSearch::prepare(const QList<TrackerDataPtr>& devices) {
    DeviceSearch prepared;
    prepared.sync(devices);
    // Room for the few entries a join puts before these (the COM ports'), so that the join on the
    // window's thread moves them along in place rather than into new memory it must first touch.
    constexpr std::size_t kRoomBefore = 64;
    const std::size_t room = prepared.entries.size() + kRoomBefore;
    prepared.entries.reserve(room);
    prepared.spans.reserve(room);
    prepared.kept.reserve(room);
    return prepared;
}

void DeviceSearch::adopt(DeviceSearch&& prepared) {
    if (adoptedEntries.empty()) {
        // Taken whole: the texts of the smaller side are moved behind those of the larger.
        if (text.size() <= prepared.text.size()) {
            const qsizetype shift = prepared.text.size();
            prepared.text.append(text);
            text = std::move(prepared.text);
            for (Span& span : spans) span.at += shift;
        } else {
            const qsizetype base = text.size();
            text.append(prepared.text);
            for (Span& span : prepared.spans) span.at += base;
        }
        adoptedEntries = std::move(prepared.entries);
        adoptedSpans = std::move(prepared.spans);
        adoptedKept = std::move(prepared.kept);
        inUse += prepared.inUse;
        prepared = DeviceSearch();
        return;
    }
    const qsizetype base = text.size();
    if (text.isEmpty())
        text = std::move(prepared.text);
    else
        text.append(prepared.text);
    for (std::size_t i = 0; i < prepared.entries.size(); ++i) {
        if (!prepared.entries[i].device) continue;
        Span span = prepared.spans[i];
        span.at += base;
        adoptedEntries.push_back(prepared.entries[i]);
        adoptedSpans.push_back(span);
        adoptedKept.push_back(std::move(prepared.kept[i]));
        inUse += span.length;
    }
    // Texts that the list does not take at the next reorder are dropped by a later compaction.
    prepared = DeviceSearch();
}

// Drops the stretches of `text` that no entry refers to any more.
void DeviceSearch::compact() {
    QString packed;
    packed.reserve(inUse);
    for (std::vector<Span>* all : {&spans, &adoptedSpans}) {
        for (Span& span : *all) {
            const qsizetype at = packed.size();
            packed.append(QStringView(text).sliced(span.at, span.length));
            span.at = at;
        }
    }
    inUse = packed.size();
    text = std::move(packed);
}

void DeviceSearch::sync(const QList<TrackerDataPtr>& list) {
    bool inPlace = entries.size() == static_cast<std::size_t>(list.size());
    for (qsizetype i = 0; inPlace && i < list.size(); ++i)
        inPlace = entries[static_cast<std::size_t>(i)].device == list[i].get();
    if (!inPlace) reorder(list);
    // The entries whose texts are no longer their device's, found in parts, then made again here.
    for (std::vector<std::size_t>& found : stale) found.clear();
    walkInParts(entries.size(), [this, &list](std::size_t part, std::size_t from, std::size_t to) {
        std::vector<std::size_t>& found = stale[part];
        for (std::size_t at = from; at < to; ++at) {
            if (at + std::size_t(kLookAhead) < to) prefetchDevice(list[qsizetype(at) + kLookAhead].get());
            if (!isCurrent(entries[at], list[qsizetype(at)].get())) found.push_back(at);
        }
    });
    for (const std::vector<std::size_t>& found : stale)
        for (const std::size_t at : found) makeTexts(at, list[qsizetype(at)].get());
    // Whether the entries stand in order.
    bool server = false;
    serverLast = true;
    for (const Span& span : spans) {
        if (span.kind == Source::server)
            server = true;
        else if (server)
            serverLast = false;
    }
    if (text.size() > 2 * inUse + 4096) compact();
}

bool DeviceSearch::serverEntriesLast() const { return serverLast; }

const std::vector<qsizetype>& DeviceSearch::matching(const QList<TrackerDataPtr>& /*list*/, const QString& query,
                                                     const QString& folder, bool comFirst) {
    const std::vector<SearchToken> tokens = searchTokensOf(query);
    const QChar* const all = text.constData();
    walkInParts(spans.size(), [&](std::size_t part, std::size_t from, std::size_t to) {
        std::vector<qsizetype>& partCom = part == 0 ? com : partsFound[part].com;
        std::vector<qsizetype>& partOther = part == 0 ? other : partsFound[part].other;
        partCom.clear();
        partOther.clear();
        partOther.reserve(to - from);
        matchPart(all, tokens, folder, comFirst, from, to, partCom, partOther);
    });
    // The parts after the first joined behind it, each group in list order.
    if (spans.size() >= kSharedWalk) {
        for (std::size_t part = 1; part < kDeviceSearchParts; ++part) {
            com.insert(com.end(), partsFound[part].com.begin(), partsFound[part].com.end());
            other.insert(other.end(), partsFound[part].other.begin(), partsFound[part].other.end());
        }
    }
    if (com.empty()) return other;
    com.insert(com.end(), other.begin(), other.end());
    return com;
}

void DeviceSearch::matchPart(const QChar* all, const std::vector<SearchToken>& tokens, const QString& folder,
                             bool comFirst, std::size_t from, std::size_t to, std::vector<qsizetype>& com,
                             std::vector<qsizetype>& other) const {
    for (std::size_t i = from; i < to; ++i) {
        const Span& entry = spans[i];
        if (!entry.device) continue;
        if (!folder.isEmpty() && entry.device->folder != folder) continue;
        if (!tokens.empty()) {
            const QStringView texts(all + entry.at, entry.length);
            const QStringView imei = texts.first(entry.imeiSize);
            bool found = false;
            for (const SearchToken& token : tokens) {
                if (token.digitsOnly) {
                    found = imei.contains(token.text);
                } else if (token.caseless) {
                    found = texts.contains(token.text);
                } else {
                    found = imei.contains(token.text) || texts.sliced(entry.imeiSize + 1).contains(token.lower);
                }
                if (found) break;
            }
            if (!found) continue;
        }
        (comFirst && entry.kind == Source::com ? com : other).push_back(static_cast<qsizetype>(i));
    }
}

}  // namespace morvel
