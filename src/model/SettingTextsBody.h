#pragma once
// The record form of a setting's translations, shared by the readers that build it.

#include "SettingModel.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel {

// The record form of the translations: one entry per language, each with the members it has, in
// their document order. `raw` holds a document that does not fit that form, as it came.
struct SettingTexts::Body {
    enum Kind : quint8 { name, desc, unit, options };
    struct Entry {
        QString lang;
        std::array<QString, 3> texts;  // name, desc, unit
        QList<std::pair<QString, QString>> options;
        std::array<quint8, 4> order{};  // the kinds of the members, in document order
        quint8 count = 0;
        bool has(Kind kind) const {
            for (quint8 i = 0; i < count; ++i)
                if (order[i] == kind) return true;
            return false;
        }
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    std::optional<Json> raw;

    // The kind of an entry's member by its name, or -1 for a name that is none of them.
    static int kindOf(std::string_view member) {
        if (member == "name") return name;
        if (member == "desc") return desc;
        if (member == "unit") return unit;
        if (member == "options") return options;
        return -1;
    }
};

}  // namespace morvel
