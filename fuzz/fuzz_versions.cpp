// The firmware version table (GET /version) read by the state's own call: the input is the reply
// (its first byte the status, see FuzzReplies.h). An unreadable element is skipped on its own.
#include "state/Data.h"
#include "FuzzCommon.h"
#include "FuzzReplies.h"

#include <QCoroTask>

#include <cstdlib>

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    fuzz::ReplyScript script(fuzz::bytes(data, size));
    const QString nowhere = QStringLiteral("http://127.0.0.99:1");
    Data state(DataEndpoints{nowhere, nowhere, QStringLiteral("127.0.0.99")});
    script.install(state.httpClient());
    QCoro::waitFor(state.getVersions());
    for (auto it = state.versions.cbegin(); it != state.versions.cend(); ++it)
        if (it.value().size() != 2) std::abort();
    return 0;
}
