#include "DeviceSearch.h"

#include <algorithm>
#include <unordered_map>

namespace morvel {

namespace {

bool isDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// How far ahead of the entry being checked the devices' records are asked for, so that they are
// at hand when the walk comes to them.
constexpr qsizetype kLookAhead = 16;

void prefetchDevice(const TrackerData* device) {
    if (!device) return;
    __builtin_prefetch(&device->imei);
    __builtin_prefetch(&device->description);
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

void DeviceSearch::makeTexts(std::size_t index, const TrackerData* device) {
    Entry& entry = entries[index];
    Span& span = spans[index];
    std::array<QString, 4>& texts = kept[index];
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
    if (texts[3] == QLatin1String("SERVER"))
        span.kind = Source::server;
    else if (texts[3] == QLatin1String("COM"))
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

// The list has changed its order or size: the entries of devices still in it move to their new
// places, those of new devices start empty.
void DeviceSearch::reorder(const QList<TrackerDataPtr>& list) {
    std::unordered_map<const TrackerData*, std::size_t> before;
    before.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].device) before.emplace(entries[i].device, i);
    std::vector<Entry> moved(static_cast<std::size_t>(list.size()));
    std::vector<Span> movedSpans(moved.size());
    std::vector<std::array<QString, 4>> movedTexts(moved.size());
    inUse = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto it = before.find(list[i].get());
        if (it == before.end()) continue;
        const auto to = static_cast<std::size_t>(i);
        moved[to] = entries[it->second];
        movedSpans[to] = spans[it->second];
        movedTexts[to] = kept[it->second];
        inUse += movedSpans[to].length;
    }
    entries = std::move(moved);
    spans = std::move(movedSpans);
    kept = std::move(movedTexts);
}

// Drops the stretches of `text` that no entry refers to any more.
void DeviceSearch::compact() {
    QString packed;
    packed.reserve(inUse);
    for (Span& span : spans) {
        const qsizetype at = packed.size();
        packed.append(QStringView(text).sliced(span.at, span.length));
        span.at = at;
    }
    inUse = packed.size();
    text = std::move(packed);
}

void DeviceSearch::sync(const QList<TrackerDataPtr>& list) {
    bool inPlace = entries.size() == static_cast<std::size_t>(list.size());
    for (qsizetype i = 0; inPlace && i < list.size(); ++i)
        inPlace = entries[static_cast<std::size_t>(i)].device == list[i].get();
    if (!inPlace) reorder(list);
    // Whether the entries stand in order is told on the same walk.
    bool server = false;
    serverLast = true;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i + kLookAhead < list.size()) prefetchDevice(list[i + kLookAhead].get());
        const TrackerData* device = list[i].get();
        const auto at = static_cast<std::size_t>(i);
        if (!isCurrent(entries[at], device)) makeTexts(at, device);
        if (spans[at].kind == Source::server)
            server = true;
        else if (server)
            serverLast = false;
    }
    if (text.size() > 2 * inUse + 4096) compact();
}

bool DeviceSearch::serverEntriesLast() const { return serverLast; }

const std::vector<qsizetype>& DeviceSearch::matching(const QList<TrackerDataPtr>& list, const QString& query,
                                                     const QString& folder, bool comFirst) {
    const std::vector<SearchToken> tokens = searchTokensOf(query);
    com.clear();
    other.clear();
    other.reserve(static_cast<std::size_t>(list.size()));
    const QChar* const all = text.constData();
    for (std::size_t i = 0; i < spans.size(); ++i) {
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
    if (com.empty()) return other;
    com.insert(com.end(), other.begin(), other.end());
    return com;
}

}  // namespace morvel
