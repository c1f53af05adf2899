// The settings-scheme replies: the all-schemes reply, the one-scheme reply and a cache file as
// the server wrote it. The first byte chooses the reader; the rest is the document.
#include "FuzzCommon.h"
#include "Json.h"
#include "Schemes.h"
#include "SettingModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <stdexcept>

using namespace morvel;

namespace {

// The one-scheme reply as getSettingsForDevice reads it: {"error": "none", "response":
// {"response": <scheme>, "real_sw_version": ..., "version": ...}}.
void readOneScheme(const QByteArray& body) {
    const Json root = json::parse(body);
    json::requireObject(root, "scheme reply");
    const auto error = root.find("error");
    if (error == root.end() || !error->is_string() || error->get_ref<const std::string&>() != "none") return;
    const Json& response = json::object(root, "response");
    const Json& document = json::object(response, "response");
    (void)json::text(response, "real_sw_version");
    FinalSettings scheme = FinalSettings::fromJson(document);
    const auto version = response.find("version");
    if (version != response.end()) scheme.version = schemes::versionText(*version).value_or(QString());
}

void readCacheFile(const QByteArray& bytes) {
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/kite_hv2_1.0.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(bytes);
    file.close();
    (void)schemes::readCacheFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size < 1) return 0;
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        // Never throws: a reply that is not an object gives no entries.
        const schemes::AllSchemesDecoding d = schemes::decodeAllSchemes(body);
        if (!d.decoded && !d.schemes.isEmpty()) std::abort();
        for (const schemes::DecodedScheme& entry : d.schemes)
            if (!entry.scheme || entry.hw.isEmpty() || entry.sw.isEmpty()) std::abort();
        break;
    }
    case 1:
        try {
            readOneScheme(body);
        } catch (const JsonTypeError&) {}
        break;
    case 2:
        try {
            readCacheFile(body);
        } catch (const JsonTypeError&) {
        } catch (const std::runtime_error&) {}
        break;
    }
    return 0;
}
