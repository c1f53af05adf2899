#pragma once
// The builder behind json::parse, for readers that walk a large document and build only parts of it.

#include "Json.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvel::json {

// Builds the ordered document from parser events (the events of Json::sax_parse), as parse()
// does; for readers that walk a large document and build only parts of it. The library's own builder grows each object's
// member vector one member at a time, and because a member's key is const every growth copies
// the whole subtree; here members are gathered in a movable list and the object is made once, at
// its exact size. A repeated key keeps its first place and takes the last value, as the library's
// reader does.
class DocumentBuilder {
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
        if (frame.members.size() <= kFewMembers) {
            // Most objects are small: a repeated key is looked for among the members already placed.
            for (auto& [k, v] : frame.members) {
                auto same = members.begin();
                while (same != members.end() && same->first != k) ++same;
                if (same == members.end()) {
                    members.emplace_back(std::move(k), std::move(v));
                } else {
                    same->second = std::move(v);
                    ++repeatedKeys;
                }
            }
            return put(std::move(object));
        }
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
                ++repeatedKeys;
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

    // Whether a value is still open (an object or array begun and not ended).
    bool building() const { return !frames.empty(); }

    Json result;
    // How many members gave way to a later one of the same key.
    std::size_t repeatedKeys = 0;

private:
    static constexpr std::size_t kFewMembers = 16;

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

}  // namespace morvel::json
