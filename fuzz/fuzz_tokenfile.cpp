// The token file beside the executable, read through FilePathManager from a temporary file.
// Any content gives a token or none, never a crash or a hang.
#include "model/FilePathManager.h"
#include "FuzzCommon.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/data_config.sys");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    (void)QCoro::waitFor(FilePathManager::readAndValidateWithBcrypt(path));
    return 0;
}
