// Scans as the device server sends them, read by the scan source itself: a raw scan reply
// ({"status", "body": [lines]}) and a decode reply (a list of decoded sensors). The first byte
// chooses the call; the rest is the reply (see FuzzReplies.h). A reply that cannot be read ends
// the call with the source's own exceptions, never a crash.
#include "link/DevScanDataSourse.h"
#include "FuzzCommon.h"
#include "FuzzReplies.h"
#include "model/Json.h"
#include "link/ServerException.h"

#include <QCoroTask>

using namespace morvel;

namespace {

QCoro::Task<bool> scan(DevScanDataSourseImpl& source, bool decode) {
    try {
        const QStringList lines{QStringLiteral("SCAN:1:2")};
        if (decode)
            (void)co_await source.decodeRawScan(QStringLiteral("127.0.0.99"), lines, QStringLiteral("can"));
        else
            (void)co_await source.getCanRaw(QStringLiteral("127.0.0.99"), QStringLiteral("350000000000001"),
                                            QStringLiteral("tok"));
    } catch (const ServerException&) {
    } catch (const JsonTypeError&) {}
    co_return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size < 1) return 0;
    AuthHttpClient client([] { return QString(); }, [] { return QStringLiteral("127.0.0.99"); });
    fuzz::ReplyScript script(fuzz::bytes(data + 1, size - 1));
    script.install(client);
    DevScanDataSourseImpl source(client);
    (void)QCoro::waitFor(scan(source, data[0] % 2 == 1));
    return 0;
}
