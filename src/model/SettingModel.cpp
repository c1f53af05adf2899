/*
 * Reads settings schemes into SettingModel records and turns their translations into a compact
 * shared form, then gives them back as JSON and text. SettingTexts keeps an i18n object as
 * per-language records when every entry fits recordOf, and otherwise keeps the JSON as it came in
 * raw; lookups and toJson answer as that JSON would in both cases. An optional SchemeTextPool
 * removes duplicates of single strings (text) and of whole translation bodies (texts, keyed by
 * hashOf and confirmed by comparing entries). FinalSettings::fromJson reads each setting, and
 * fromRecords packs them into one block whose elements are handed out as aliasing shared_ptrs.
 */
#include "SettingModel.h"

#include "SettingTextsBody.h"

#include "Sensors.h"

#include <QHash>
#include <QStringList>

#include <array>

namespace morvel {

namespace {

using TextsBody = SettingTexts::Body;

// One shared empty body, so a SettingTexts never holds a null body; every method below
// dereferences body without checking.
const std::shared_ptr<const TextsBody>& emptyTexts() {
    static const auto empty = std::make_shared<const TextsBody>();
    return empty;
}

// With a pool the call returns the pool's shared copy of the text; without one it converts
// directly.
QString textOf(const std::string& utf8, SchemeTextPool* pool) {
    return pool ? pool->text(utf8) : json::toQString(utf8);
}

// The record form of an i18n object; none when it has another shape.
std::optional<TextsBody> recordOf(const Json& i18n, SchemeTextPool* pool) {
    TextsBody body;
    body.entries.reserve(i18n.size());
    for (const auto& [lang, entry] : i18n.items()) {
        // An entry has four order slots, one per kind, so more than four members cannot fit; this
        // early exit also keeps e.count within the array.
        if (!entry.is_object() || entry.size() > 4) return std::nullopt;
        TextsBody::Entry e;
        e.lang = textOf(lang, pool);
        for (const auto& [member, value] : entry.items()) {
            const int kind = TextsBody::kindOf(member);
            // A single unknown member, such as "hint" beside "name", sends the whole document to
            // the raw form.
            if (kind < 0) return std::nullopt;
            if (kind == TextsBody::options) {
                if (!value.is_object()) return std::nullopt;
                e.options.reserve(static_cast<qsizetype>(value.size()));
                for (const auto& [option, label] : value.items()) {
                    // A non-string label, such as a number, also falls back to raw, where
                    // options() converts it with anyToText.
                    if (!label.is_string()) return std::nullopt;
                    e.options.append({textOf(option, pool), textOf(label.get_ref<const std::string&>(), pool)});
                }
            } else {
                if (!value.is_string()) return std::nullopt;
                e.texts[static_cast<std::size_t>(kind)] = textOf(value.get_ref<const std::string&>(), pool);
            }
            // The slot records document order so toJson can rebuild the members in sequence, and
            // has() can tell an absent member from an empty string.
            e.order[e.count++] = static_cast<quint8>(kind);
        }
        body.entries.push_back(std::move(e));
    }
    return body;
}

// Starts from the entry count and folds in every text, option and order slot with a hash-combine
// step; equal bodies always hash equal, and collisions are settled by heldIn's full comparison.
std::size_t hashOf(const TextsBody& body) {
    std::size_t h = body.entries.size();
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const TextsBody::Entry& e : body.entries) {
        mix(qHash(e.lang));
        for (const QString& t : e.texts) mix(qHash(t));
        for (const auto& [option, label] : e.options) {
            mix(qHash(option));
            mix(qHash(label));
        }
        for (quint8 i = 0; i < e.count; ++i) mix(e.order[i]);
    }
    return h;
}

// The member of the i18n entry of one language, when that entry is an object; else null.
const Json* translated(const Json& i18n, const QString& lang, std::string_view member) {
    // Used only for raw bodies; a missing language or a non-object entry gives null.
    if (!i18n.is_object()) return nullptr;
    const auto entry = i18n.find(json::toStd(lang));
    if (entry == i18n.end() || !entry->is_object()) return nullptr;
    const auto it = entry->find(member);
    return it == entry->end() ? nullptr : &*it;
}

std::optional<QString> translatedText(const Json& i18n, const QString& lang, std::string_view member) {
    const Json* v = translated(i18n, lang, member);
    // A member that is present but not a string, such as a number, reads as absent.
    if (!v || !v->is_string()) return std::nullopt;
    return json::asStr(*v);
}

SchemeTextMap textMap(const Json& obj) {
    SchemeTextMap m;
    // Every value is made text, so {"1": 5} gives "1" → "5".
    for (const auto& [k, v] : obj.items()) m[json::toQString(k)] = json::anyToText(v);
    return m;
}

SchemeTextMap languageEntry(const Json& byLanguage, const QString& lang) {
    // A missing or ill-formed language gives an empty map rather than none, which getGroups and
    // getErrors rely on.
    if (!byLanguage.is_object()) return {};
    const auto it = byLanguage.find(json::toStd(lang));
    if (it == byLanguage.end() || !it->is_object()) return {};
    return textMap(*it);
}

Json objectMember(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return Json::object();
    const auto it = obj.find(key);
    // Returns a copy of the member, or an empty object when the member is not an object.
    return (it != obj.end() && it->is_object()) ? *it : Json::object();
}

QString dumpText(const Json& v) {
    return json::toQString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// A string member read through the pool; the same results and errors as json::str.
QString pooledStr(const Json& obj, std::string_view key, SchemeTextPool* pool) {
    // Only a string member goes through the pool; missing, null and wrong-typed members fall
    // through to json::str, so defaults and errors stay the same.
    if (!pool) return json::str(obj, key);
    const auto it = obj.find(key);
    if (it != obj.end() && it->is_string()) return pool->text(it->get_ref<const std::string&>());
    return json::str(obj, key);
}

}  // namespace

QString SchemeTextPool::text(std::string_view utf8) {
    // A front pool keeps everything in shard 0, as only its own thread uses it; a shared pool
    // spreads texts over 16 shards by hash.
    Shard& shard = shards[shared ? 0 : Hash{}(utf8) % kShards];
    if (shared) {
        // One thread's own front: no lock; only a text met for the first time goes to the shared pool.
        if (const auto it = shard.strings.find(utf8); it != shard.strings.end()) return it->second;
        // The shared pool's QString is remembered here, so later lookups in this thread return
        // that same shared string.
        QString text = shared->text(utf8);
        shard.strings.emplace(std::string(utf8), text);
        return text;
    }
    // The lock covers both find and insert, so two threads meeting the same new text store one
    // copy and both get it back.
    const std::lock_guard hold(shard.lock);
    if (const auto it = shard.strings.find(utf8); it != shard.strings.end()) return it->second;
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // The key is copied into a std::string because the view does not outlive the call.
    shard.strings.emplace(std::string(utf8), text);
    return text;
}

namespace {

// The translations of the bucket equal to these, if it holds any.
std::shared_ptr<const TextsBody> heldIn(const std::vector<std::shared_ptr<const void>>& bucket, const TextsBody& body) {
    // Buckets are filled only by texts() with TextsBody pointers, so the cast restores their type;
    // entries are compared in full because different bodies can share a hash.
    for (const auto& held : bucket) {
        auto candidate = std::static_pointer_cast<const TextsBody>(held);
        if (candidate->entries == body.entries) return candidate;
    }
    return nullptr;
}

}  // namespace

SettingTexts SchemeTextPool::texts(const SettingTexts& texts) {
    const TextsBody& body = *texts.body;
    // Raw and empty bodies are not pooled and come back unchanged.
    if (body.raw || body.entries.empty()) return texts;
    const std::size_t hash = hashOf(body);
    SettingTexts out;
    if (shared) {
        auto& bucket = shards[0].translations[hash];
        if (auto held = heldIn(bucket, body)) {
            out.body = std::move(held);
            return out;
        }
        // First time this thread meets this body: the shared pool decides which copy is kept, and
        // the front remembers that copy.
        out = shared->texts(texts);
        bucket.push_back(out.body);
        return out;
    }
    Shard& shard = shards[hash % kShards];
    // Held for the lookup and the insert, so the first of several equal bodies to arrive becomes
    // the one every later caller receives.
    const std::lock_guard hold(shard.lock);
    auto& bucket = shard.translations[hash];
    if (auto held = heldIn(bucket, body)) {
        out.body = std::move(held);
        return out;
    }
    bucket.push_back(texts.body);
    return texts;
}

SettingTexts::SettingTexts() : body(emptyTexts()) {}

SettingTexts::SettingTexts(const Json& i18n, SchemeTextPool* pool) {
    if (!i18n.is_object() || i18n.empty()) {
        body = emptyTexts();
        return;
    }
    if (std::optional<TextsBody> record = recordOf(i18n, pool)) {
        body = std::make_shared<const TextsBody>(std::move(*record));
    } else {
        TextsBody raw;
        raw.raw = i18n;
        body = std::make_shared<const TextsBody>(std::move(raw));
    }
    // Pooling runs after the body is built; when an equal body is already held, this one is
    // replaced by it.
    if (pool) body = pool->texts(*this).body;
}

// An empty record would be returned unpooled, because texts() skips empty bodies.
SettingTexts SettingTexts::fromRecord(Body record, SchemeTextPool* pool) {
    SettingTexts out;
    out.body = std::make_shared<const TextsBody>(std::move(record));
    if (pool) out.body = pool->texts(out).body;
    return out;
}

bool SettingTexts::empty() const { return body->raw ? body->raw->empty() : body->entries.empty(); }

Json SettingTexts::toJson() const {
    // A raw body returns the document exactly as it came.
    if (body->raw) return *body->raw;
    Json out = Json::object();
    for (const TextsBody::Entry& e : body->entries) {
        Json entry = Json::object();
        for (quint8 i = 0; i < e.count; ++i) {
            const quint8 kind = e.order[i];
            if (kind == TextsBody::options) {
                Json options = Json::object();
                for (const auto& [option, label] : e.options) options[json::toStd(option)] = json::toStd(label);
                entry["options"] = std::move(options);
            } else {
                static constexpr std::array<const char*, 3> names{"name", "desc", "unit"};
                // names is indexed by Kind: name 0, desc 1, unit 2, matching the texts array.
                entry[names[kind]] = json::toStd(e.texts[kind]);
            }
        }
        out[json::toStd(e.lang)] = std::move(entry);
    }
    return out;
}

std::optional<QString> SettingTexts::text(const QString& lang, std::string_view member) const {
    if (body->raw) return translatedText(*body->raw, lang, member);
    const int kind = TextsBody::kindOf(member);
    // Only the three text kinds are stored as strings, so "options" or an unknown member always
    // gives none, as the raw lookup would for a non-string.
    if (kind < 0 || kind == TextsBody::options) return std::nullopt;
    for (const TextsBody::Entry& e : body->entries) {
        if (e.lang != lang) continue;
        // A member present with an empty string returns "" rather than none, because has() checks
        // the order slots and not the text.
        if (!e.has(static_cast<TextsBody::Kind>(kind))) return std::nullopt;
        return e.texts[static_cast<std::size_t>(kind)];
    }
    return std::nullopt;
}

std::optional<SchemeTextMap> SettingTexts::options(const QString& lang) const {
    if (body->raw) {
        const Json* v = translated(*body->raw, lang, "options");
        if (!v || !v->is_object()) return std::nullopt;
        return textMap(*v);
    }
    for (const TextsBody::Entry& e : body->entries) {
        if (e.lang != lang) continue;
        if (!e.has(TextsBody::options)) return std::nullopt;
        SchemeTextMap m;
        for (const auto& [option, label] : e.options) m[option] = label;
        return m;
    }
    return std::nullopt;
}

bool SettingTexts::operator==(const SettingTexts& other) const {
    // Pointer equality is the fast path; otherwise the JSON forms are compared, so a pooled and an
    // unpooled copy of the same translations are equal.
    return body == other.body || toJson() == other.toJson();
}

SettingModel SettingModel::fromJson(const Json& obj, SchemeTextPool* pool) {
    json::requireObject(obj, "setting");
    SettingModel s;
    s.id = pooledStr(obj, "id", pool);
    s.use = json::boolean(obj, "use");
    s.key = pooledStr(obj, "key", pool);
    s.type = pooledStr(obj, "type", pool);
    // value and def_value are copied as they are, null included; when missing they stay null.
    if (const auto it = obj.find("value"); it != obj.end()) s.value = *it;
    if (const auto it = obj.find("def_value"); it != obj.end()) s.defValue = *it;
    s.secure = json::boolean(obj, "secure");
    s.eye = json::boolean(obj, "eye");
    s.valRegex = pooledStr(obj, "val_regex", pool);
    s.group = json::integer(obj, "group");
    s.order = json::integer(obj, "order");
    s.unit = json::boolean(obj, "unit");
    s.needSave = json::boolean(obj, "need_save");
    s.needReboot = json::boolean(obj, "need_reboot");
    // A non-object i18n is ignored and leaves the default empty translations.
    if (const auto it = obj.find("i18n"); it != obj.end() && it->is_object()) s.i18n = SettingTexts(*it, pool);
    return s;
}

// The stored value is replaced by valueText as a string, whatever the setting's type; use, group
// and order are not written.
Json SettingModel::toJson(const QString& valueText) const {
    Json o = Json::object();
    o["id"] = json::toStd(id);
    o["type"] = json::toStd(type);
    o["key"] = json::toStd(key);
    o["value"] = json::toStd(valueText);
    o["def_value"] = defValue;
    o["secure"] = secure;
    o["eye"] = eye;
    o["val_regex"] = json::toStd(valRegex);
    o["unit"] = unit;
    o["need_save"] = needSave;
    o["need_reboot"] = needReboot;
    o["i18n"] = i18n.toJson();
    return o;
}

// The key is the fallback only when no string name exists for that language.
QString SettingModel::getName(const QString& lang) const { return i18n.text(lang, "name").value_or(key); }

std::optional<QString> SettingModel::getDescription(const QString& lang) const { return i18n.text(lang, "desc"); }

std::optional<QString> SettingModel::getUnit(const QString& lang) const { return i18n.text(lang, "unit"); }

std::optional<SchemeTextMap> SettingModel::getOptions(const QString& lang) const { return i18n.options(lang); }

QString SettingModel::toString() const {
    const QStringList fields{
        id,
        flag(use),
        key,
        type,
        dumpText(value),
        dumpText(defValue),
        flag(secure),
        flag(eye),
        valRegex,
        QString::number(group),
        QString::number(order),
        flag(unit),
        flag(needSave),
        flag(needReboot),
        dumpText(i18n.toJson()),
    };
    return fields.join(QStringLiteral(" | "));
}

FinalSettings::FinalSettings(Json errors, Json groups, QList<std::shared_ptr<SettingModel>> settings)
    : settings(std::move(settings)), groups(std::move(groups)), errors(std::move(errors)) {}

FinalSettings FinalSettings::fromJson(const Json& document, SchemeTextPool* pool) {
    json::requireObject(document, "settings scheme");
    const Json i18n = objectMember(document, "i18n");
    std::vector<SettingModel> records;
    if (const auto it = document.find("settings"); it != document.end() && it->is_object()) {
        records.reserve(it->size());
        // The member names are ignored; each setting's id comes from its own "id" field.
        for (const auto& [name, member] : it->items()) {
            if (!member.is_object()) continue;
            records.push_back(SettingModel::fromJson(member, pool));
        }
    }
    return fromRecords(objectMember(i18n, "errors"), objectMember(i18n, "groups"), std::move(records));
}

FinalSettings FinalSettings::fromRecords(Json errors, Json groups, std::vector<SettingModel> records) {
    QList<std::shared_ptr<SettingModel>> settings;
    if (!records.empty()) {
        // One allocation for all the records rather than one each (with its own counter).
        // (A reader that could not tell the number beforehand may have left room for more.)
        if (records.capacity() > records.size()) records.shrink_to_fit();
        auto block = std::make_shared<std::vector<SettingModel>>(std::move(records));
        settings.reserve(static_cast<qsizetype>(block->size()));
        // The aliasing constructor gives each pointer the block's shared count but its own
        // element; the vector is never resized afterwards, which would move elements out from
        // under these pointers.
        for (SettingModel& setting : *block) settings.append(std::shared_ptr<SettingModel>(block, &setting));
    }
    return FinalSettings(std::move(errors), std::move(groups), std::move(settings));
}

SchemeTextMap FinalSettings::getGroups(const QString& lang) const { return languageEntry(groups, lang); }

SchemeTextMap FinalSettings::getErrors(const QString& lang) const { return languageEntry(errors, lang); }

std::shared_ptr<SettingModel> FinalSettings::find(const QString& id) const {
    // Linear search that skips null entries; when ids repeat, the earliest setting wins.
    for (const auto& s : settings)
        if (s && s->id == id) return s;
    return nullptr;
}

QString FinalSettings::toString() const {
    QStringList list;
    // A null entry is shown as "null" rather than dereferenced.
    for (const auto& s : settings) list << (s ? s->toString() : QStringLiteral("null"));
    return QStringLiteral("FinalSettings{settings: [%1], groups: %2, errors: %3}")
        .arg(list.join(QStringLiteral(", ")), dumpText(groups), dumpText(errors));
}

}  // namespace morvel
