/*
 * Holds the icon-font code points as single UTF-16 code units, so each one fits in one QChar. Code
 * that needs the glyph as text turns a constant into a string with text().
 */
#pragma once
// Code points of the bundled icon font that the kit, the shell and the sensor screens share.

#include <QString>

namespace morvel::glyph {

inline constexpr char16_t publicGlobe = 0xe80b;
inline constexpr char16_t usb = 0xe1e0;
inline constexpr char16_t devices = 0xe1b1;
inline constexpr char16_t menu = 0xe5d2;
inline constexpr char16_t addCircle = 0xe148;
inline constexpr char16_t fingerprint = 0xe90d;
inline constexpr char16_t lightbulb = 0xe90f;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t newFolder = 0xe2cc;
inline constexpr char16_t firstPage = 0xe5dc;
inline constexpr char16_t lastPage = 0xe5dd;
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t copy = 0xe14d;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t description = 0xe873;
inline constexpr char16_t monitor = 0xe30c;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t sensorWaves = 0xe1e2;
inline constexpr char16_t category = 0xe574;
inline constexpr char16_t cloudUpload = 0xe2c3;
inline constexpr char16_t simCard = 0xe32b;
inline constexpr char16_t save = 0xe161;
inline constexpr char16_t notes = 0xe26c;
inline constexpr char16_t key = 0xe0da;
inline constexpr char16_t play = 0xe037;
inline constexpr char16_t cable = 0xe8be;
inline constexpr char16_t factory = 0xe0af;
inline constexpr char16_t verifiedUser = 0xe8e8;
inline constexpr char16_t rename = 0xe3c9;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t repeat = 0xe040;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t radar = 0xf04e;
inline constexpr char16_t rawOn = 0xf050;
inline constexpr char16_t arrowDownward = 0xe5db;
inline constexpr char16_t infoOutline = 0xe88f;
inline constexpr char16_t warningRounded = 0xe002;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;

// Wraps one code unit in a one-character QString. This only holds for code points below 0x10000,
// which is why the constants are char16_t.
inline QString text(char16_t code) { return QString(QChar(code)); }

}  // namespace morvel::glyph
