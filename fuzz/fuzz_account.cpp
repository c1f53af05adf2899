// The account server's answers as sign-in, registration and recovery read them. A reply that is
// not a JSON object is refused by an exception of the standard kind, never by a crash.
#include "state/Data.h"
#include "FuzzCommon.h"

#include <exception>

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    try {
        (void)readAccountReply(fuzz::bytes(data, size));
    } catch (const std::exception&) {
        // refused: fine
    }
    return 0;
}
