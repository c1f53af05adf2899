// The settings-scheme replies: the all-schemes reply, the one-scheme reply (through the state's
// own call) and a cache file as the server wrote it. The first byte chooses the reader; the rest is the document.
#include "state/Data.h"
#include "model/FilePathManager.h"
#include "FuzzCommon.h"
#include "FuzzReplies.h"
#include "model/Json.h"
#include "state/Schemes.h"
#include "model/SettingModel.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <stdexcept>

using namespace morvel;

namespace {

// The one-scheme reply as the state reads it: the body is the reply (its first byte the status,
// see FuzzReplies.h) to the state's own request.
void readOneScheme(const QByteArray& body) {
    // Cache files of earlier inputs would pile up; each input starts with an empty cache.
    QDir(FilePathManager::getDevicesSettingsPath()).removeRecursively();
    fuzz::ReplyScript script(body);
    const QString nowhere = QStringLiteral("http://127.0.0.99:1");
    Data state(DataEndpoints{nowhere, nowhere, QStringLiteral("127.0.0.99")});
    script.install(state.httpClient());
    QCoro::waitFor(state.getSettingsForDevice(QStringLiteral("kite_hv2"), QStringLiteral("1.3.6")));
    for (const auto& scheme : std::as_const(state.settingsSchemes))
        if (!scheme) std::abort();
}

// Everything a scheme holds, with the kinds of the setting values.
QString describe(const FinalSettings& scheme) {
    QString out = scheme.version + u'|' + scheme.toString();
    for (const auto& s : scheme.settings)
        out += QStringLiteral("|%1:%2").arg(int(s->value.type())).arg(int(s->defValue.type()));
    return out;
}

// A cache file: read straight from its text where it can be, it must give what the parsed document
// gives, or fail where that fails.
void readCacheFile(const QByteArray& bytes) {
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/kite_hv2_1.0.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(bytes);
    file.close();
    std::optional<QString> read;
    std::optional<QString> parsed;
    try {
        read = describe(*schemes::readCacheFile(path));
    } catch (const JsonTypeError&) {
    } catch (const std::runtime_error&) {}
    try {
        parsed = describe(FinalSettings::fromJson(json::parse(bytes)));
    } catch (const JsonTypeError&) {}
    if (read != parsed) std::abort();
}

// The all-schemes reply as the worker's job reads it (entries in the plain form straight from
// their text) gives what the reading of every entry's parsed document gives.
void compareReadings(const QByteArray& body, const schemes::AllSchemesDecoding& parsed) {
    const schemes::AllSchemesDecoding read = schemes::decodeAndCacheAllSchemes(body, QString());
    if (read.decoded != parsed.decoded || read.errors != parsed.errors || read.schemes.size() != parsed.schemes.size())
        std::abort();
    for (qsizetype i = 0; i < parsed.schemes.size(); ++i) {
        const schemes::DecodedScheme& a = read.schemes[i];
        const schemes::DecodedScheme& b = parsed.schemes[i];
        if (a.hw != b.hw || a.sw != b.sw || a.version != b.version || a.scheme->name != b.scheme->name ||
            describe(*a.scheme) != describe(*b.scheme))
            std::abort();
    }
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
        compareReadings(body, d);
        break;
    }
    case 1:
        readOneScheme(body);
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
