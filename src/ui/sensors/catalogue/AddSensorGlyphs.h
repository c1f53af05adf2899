#pragma once
// Glyphs of the bundled icon font that the add-sensor menu, the catalogue tables and the
// scanned-sensor view draw.

#include <QString>

namespace morvel::addglyph {

inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t repeat = 0xe040;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t radar = 0xf04e;
inline constexpr char16_t rawOn = 0xf050;
inline constexpr char16_t arrowDownward = 0xe5db;

inline QString text(char16_t code) { return QString(QChar(code)); }

}  // namespace morvel::addglyph
