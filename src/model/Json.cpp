#include "Json.h"

#include "Numbers.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvel::json {

namespace {

const Json& emptyArray() {
    static const Json v = Json::array();
    return v;
}

const Json& emptyObject() {
    static const Json v = Json::object();
    return v;
}

[[noreturn]] void typeError(std::string_view what, const char* expected, const Json& v) {
    throw JsonTypeError(std::string(what) + ": expected " + expected + ", got " + v.type_name());
}

const Json* member(const Json& obj, std::string_view key) {
    requireObject(obj, "object");
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

// Builds the ordered document from parser events. The library's own builder grows each object's
// member vector one member at a time, and because a member's key is const every growth copies
// the whole subtree; here members are gathered in a movable list and the object is made once, at
// its exact size. A repeated key keeps its first place and takes the last value, as the library's
// reader does.
class OrderedBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json()); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) {
        enter();
        frames.push_back(Frame{true, {}, {}, {}});
        return true;
    }
    bool key(string_t& k) {
        frames.back().pendingKey = std::move(k);
        return true;
    }
    bool end_object() {
        Frame frame = std::move(frames.back());
        frames.pop_back();
        Json object = Json::object();
        // The object's member list, used as the plain vector it is (no per-member key search).
        Json::object_t::Container& members = object.get_ref<Json::object_t&>();
        members.reserve(frame.members.size());
        std::unordered_map<std::string_view, std::size_t> seen;
        seen.reserve(frame.members.size());
        for (auto& [k, v] : frame.members) {
            const auto [it, fresh] = seen.try_emplace(k, members.size());
            if (fresh) {
                members.emplace_back(std::move(k), std::move(v));
                // The view must point at the stored key, not at the moved-from one.
                seen.erase(it);
                seen.emplace(members.back().first, members.size() - 1);
            } else {
                members[it->second].second = std::move(v);
            }
        }
        return put(std::move(object));
    }
    bool start_array(std::size_t) {
        enter();
        frames.push_back(Frame{false, {}, {}, Json::array()});
        return true;
    }
    bool end_array() {
        Json array = std::move(frames.back().array);
        frames.pop_back();
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        throw JsonTypeError(parseErrorText(e));
    }

    Json result;

private:
    struct Frame {
        bool isObject;
        std::string pendingKey;
        std::vector<std::pair<std::string, Json>> members;
        Json array;
    };

    void enter() const {
        if (frames.size() >= kMaxDepth)
            throw JsonTypeError("the document is nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }

    bool put(Json value) {
        if (frames.empty()) {
            result = std::move(value);
        } else if (frames.back().isObject) {
            frames.back().members.emplace_back(std::move(frames.back().pendingKey), std::move(value));
        } else {
            frames.back().array.get_ref<Json::array_t&>().push_back(std::move(value));
        }
        return true;
    }

    std::vector<Frame> frames;
};

}  // namespace

Json parse(const QByteArray& bytes) {
    OrderedBuilder builder;
    try {
        Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder);
    } catch (const nlohmann::json::exception& e) {
        throw JsonTypeError(parseErrorText(e));
    }
    return std::move(builder.result);
}

std::string parseErrorText(const nlohmann::json::exception& e) {
    std::string text = "JSON parse error " + std::to_string(e.id);
    if (const auto* syntax = dynamic_cast<const nlohmann::json::parse_error*>(&e))
        text += " at byte " + std::to_string(syntax->byte);
    return text;
}

Json parse(const QString& text) { return parse(text.toUtf8()); }

QByteArray dump(const Json& value, int indent) {
    const std::string s = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string toStd(const QString& s) { return s.toStdString(); }

void requireObject(const Json& v, std::string_view what) {
    if (!v.is_object()) typeError(what, "object", v);
}

void requireArray(const Json& v, std::string_view what) {
    if (!v.is_array()) typeError(what, "array", v);
}

QString asStr(const Json& v, std::string_view what) {
    if (v.is_null()) return {};
    if (!v.is_string()) typeError(what, "string", v);
    return toQString(v.get_ref<const std::string&>());
}

QString asText(const Json& v, std::string_view what) {
    if (v.is_null()) return {};
    if (v.is_string()) return toQString(v.get_ref<const std::string&>());
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.is_number_unsigned()) return QString::number(v.get<std::uint64_t>());
    if (v.is_number_integer()) return QString::number(v.get<std::int64_t>());
    if (v.is_number_float()) return writeReal(v.get<double>());
    typeError(what, "string or number", v);
}

std::int64_t asInteger(const Json& v, std::string_view what) {
    if (v.is_null()) return 0;
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (d == static_cast<double>(static_cast<std::int64_t>(clampToInt64(d)))) return clampToInt64(d);
        typeError(what, "integer", v);
    }
    typeError(what, "integer", v);
}

double asReal(const Json& v, std::string_view what) {
    if (v.is_null()) return 0.0;
    if (!v.is_number()) typeError(what, "number", v);
    return v.get<double>();
}

bool asBoolean(const Json& v, std::string_view what) {
    if (v.is_null()) return false;
    if (!v.is_boolean()) typeError(what, "boolean", v);
    return v.get<bool>();
}

QString str(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? asStr(*v, key) : QString();
}

QString text(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? asText(*v, key) : QString();
}

std::int64_t integer(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? asInteger(*v, key) : 0;
}

double real(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? asReal(*v, key) : 0.0;
}

bool boolean(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? asBoolean(*v, key) : false;
}

const Json& array(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (!v) return emptyArray();
    if (!v->is_array()) typeError(key, "array", *v);
    return *v;
}

const Json& object(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (!v) return emptyObject();
    if (!v->is_object()) typeError(key, "object", *v);
    return *v;
}

bool has(const Json& obj, std::string_view key) { return member(obj, key) != nullptr; }

}  // namespace morvel::json
