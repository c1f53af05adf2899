/*
 * Reads JSON documents into the ordered Json type and converts values to Qt strings and integer,
 * real and boolean types under one strict set of rules. parse() feeds the bytes through
 * DocumentBuilder's parser events and turns any library exception into JsonTypeError, whose text
 * is made by parseErrorText. The member readers all go through member(), which requires an object
 * and treats a missing or null key as absent. They then hand a present value to the matching as*
 * conversion. An absent key gives an empty or zero default; a value of the wrong type throws with
 * the key named.
 */
#include "Json.h"
#include "JsonBuilder.h"

#include "Numbers.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvel::json {

namespace {

// The empty defaults are function-local statics, so array() and object() can return a reference
// that stays valid after the call for a missing key.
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
    // A null member counts as missing, so has() is false for it and every reader gives its
    // default.
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

Json parse(const QByteArray& bytes) {
    DocumentBuilder builder;
    try {
        Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder);
    } catch (const nlohmann::json::exception& e) {
        throw JsonTypeError(parseErrorText(e));
    }
    return std::move(builder.result);
}

std::string parseErrorText(const nlohmann::json::exception& e) {
    std::string text = "JSON parse error " + std::to_string(e.id);
    // Only a syntax error carries a byte offset; any other library exception gets its error number
    // alone.
    if (const auto* syntax = dynamic_cast<const nlohmann::json::parse_error*>(&e))
        text += " at byte " + std::to_string(syntax->byte);
    return text;
}

Json parse(const QString& text) { return parse(text.toUtf8()); }

QByteArray dump(const Json& value, int indent) {
    // Invalid UTF-8 in a string is replaced rather than thrown on, and ensure_ascii is false, so
    // non-ASCII text is written as it is.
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
    // Arrays, objects and binary values fall through to the type error.
    typeError(what, "string or number", v);
}

std::int64_t asInteger(const Json& v, std::string_view what) {
    if (v.is_null()) return 0;
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // An unsigned value above INT64_MAX is clamped rather than wrapped, so
        // 18446744073709551615 gives 9223372036854775807.
        return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A real is accepted only when converting it to an integer and back gives the same double:
        // 3.0 gives 3, while 3.5 throws.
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
    // A missing key gives the shared empty array, so callers can loop over the result without
    // first calling has().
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
