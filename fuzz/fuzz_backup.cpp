// The backup reader, both layouts. The first byte chooses: plain bytes, masked bytes as they are,
// or the rest masked first (so the JSON readers behind the mask are reached too).
// A backup that cannot be read gives an error text, never an exception or a crash.
#include "model/Backup.h"
#include "FuzzCommon.h"

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size < 1) return 0;
    static const ExportObfuscation masking(QByteArrayLiteral("fuzz-mask-key"));
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        (void)BackupRestoreService::parseBackupBytes(rest, false, masking);
        break;
    case 1:
        (void)BackupRestoreService::parseBackupBytes(rest, true, masking);
        break;
    case 2:
        (void)BackupRestoreService::parseBackupBytes(masking.encode(QString::fromUtf8(rest)), true, masking);
        break;
    }
    return 0;
}
