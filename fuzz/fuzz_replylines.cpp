// The parsers of the status, setting and sensor reply lines.
#include "FuzzCommon.h"
#include "model/Parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    morvel::fuzz::setUp();
    // Latin-1 maps each byte to one character, so any input becomes text without a decoding
    // failure.
    const QString text = QString::fromLatin1(morvel::fuzz::bytes(data, size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    (void)morvel::statusFromString(lines.value(0));
    (void)morvel::settingsFromStringTEST(lines);
    const int half = static_cast<int>(lines.size() / 2);
    (void)morvel::sensorsFromString(lines.mid(0, half), lines.mid(half));
    for (const QString& l : lines) (void)morvel::parseSensorLimit(l);
    QStringList keys = lines;
    morvel::sortKeys(keys);
    return 0;
}
