#pragma once
// The one strict reader of JSON documents from outside the program.
// A missing key (or null) gives "", 0, false or an empty collection; a value of the wrong type
// throws JsonTypeError naming the key.

#include <QString>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace morvel {

using Json = nlohmann::ordered_json;

class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

// The deepest nesting of arrays and objects a document may have; real documents stay below ten.
inline constexpr std::size_t kMaxDepth = 256;

// Parses a whole document; throws JsonTypeError (see parseErrorText) on bad syntax and on a
// document nested deeper than kMaxDepth.
Json parse(const QByteArray& bytes);
Json parse(const QString& text);
// The text of a failed parse, for error texts and logs: the parser's error number and the byte
// position, never an excerpt of the document (a reply may carry a token or a password).
std::string parseErrorText(const nlohmann::json::exception& e);
// Serialises with UTF-8 output (non-ASCII kept as is).
QByteArray dump(const Json& value, int indent = -1);

QString toQString(const std::string& s);
std::string toStd(const QString& s);

// Object member readers. `obj` must be an object (else JsonTypeError).
QString str(const Json& obj, std::string_view key);           // string only
QString text(const Json& obj, std::string_view key);          // string, number or boolean as text
std::int64_t integer(const Json& obj, std::string_view key);  // integer (a real with no fraction is accepted)
double real(const Json& obj, std::string_view key);           // any number
bool boolean(const Json& obj, std::string_view key);
const Json& array(const Json& obj, std::string_view key);   // empty array when missing
const Json& object(const Json& obj, std::string_view key);  // empty object when missing
bool has(const Json& obj, std::string_view key);            // present and not null

// Value conversions with the same rules, for array elements.
QString asStr(const Json& v, std::string_view what = "value");
QString asText(const Json& v, std::string_view what = "value");
std::int64_t asInteger(const Json& v, std::string_view what = "value");
double asReal(const Json& v, std::string_view what = "value");
bool asBoolean(const Json& v, std::string_view what = "value");
void requireObject(const Json& v, std::string_view what = "document");
void requireArray(const Json& v, std::string_view what = "document");

}  // namespace json
}  // namespace morvel
