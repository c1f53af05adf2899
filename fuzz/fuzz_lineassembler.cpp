// The receive line assembler and the engine's line tests: any bytes, cut into chunks.
#include "link/Command.h"
#include "FuzzCommon.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    morvel::fuzz::setUp();
    morvel::line::LineAssembler assembler;
    // The first byte chooses the chunk length, so that lines are split at every place.
    const std::size_t chunk = size ? (data[0] % 16) + 1 : 1;
    for (std::size_t at = 1; at < size; at += chunk) {
        const QByteArray part = morvel::fuzz::bytes(data + at, std::min(chunk, size - at));
        for (const QString& l : assembler.feed(part)) {
            (void)morvel::line::masked(l);
            (void)morvel::line::encode(l);
            (void)morvel::line::frame(l);
        }
    }
    return 0;
}
