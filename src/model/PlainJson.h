#pragma once
// A reader of JSON text written in the plain form the scheme server and the cache write, which
// builds records straight from the text, without a document tree in between. It takes only what
// it is sure of: text the JSON parser would refuse, or read otherwise than here, is never taken
// (each read gives false or none), and the caller then reads the text with the parser. Anything
// out of the plain form is left to the parser as well: a key or text with a \u escape, a key with
// any escape, a key given twice, a number with an exponent or of more than 18 digits, nesting
// deeper than a scheme needs.

#include "Json.h"
#include "SettingModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvel::plainjson {

class Reader {
public:
    explicit Reader(std::string_view text) : s(text) {}

    // The next character after white space, or '\0' at the end.
    char peek();
    // Steps over the next character when it is c.
    bool take(char c);
    // Whether only white space is left.
    bool atEnd();
    std::size_t position() const { return i; }
    std::string_view text() const { return s; }

    // A string: its text, valid until the next string is read. `escaped` tells whether it held
    // any escape.
    bool string(std::string_view& out, bool* escaped = nullptr);
    // A key of an object (no escape allowed) and its colon.
    bool key(std::string_view& out);
    // A string as text, or null as the null text; false for anything else.
    bool text(QString& out, SchemeTextPool* pool);
    // true, false, or null as false.
    bool boolean(bool& out);
    // An integer of at most 18 digits, or null as 0.
    bool integer(std::int64_t& out);
    // Any value, as the parser would build it.
    bool value(Json& out);
    // Steps over any value, checking it.
    bool skip();
    // After a member or element: a comma (true, `more` set) or the closing bracket (true, `more`
    // cleared).
    bool next(char closing, bool& more);

    // A value stepped over held an object (whose keys were not checked for repeats), or a value
    // was read whose object held a key twice: the text is not the one the writer would give.
    bool rewritable = false;

private:
    bool literal(std::string_view word);
    bool number(bool& plainInteger, std::int64_t* out);
    bool skipAt(std::size_t depth);

    std::string_view s;
    std::size_t i = 0;
    std::string scratch;
};

// Reads a scheme document ({"i18n": ..., "settings": {...}}) from the reader, standing at its
// opening brace, as FinalSettings::fromJson would from the parsed document. None when the text is
// not in the plain form (the reader is then spent). `asWritten` tells whether the document's text
// is also the one the writer would give of it, as far as its keys go.
std::optional<FinalSettings> readScheme(Reader& reader, SchemeTextPool* pool = nullptr, bool* asWritten = nullptr);

}  // namespace morvel::plainjson
