#include "SchemePattern.h"

#include "Log.h"

#include <QHash>

#include <memory>
#include <mutex>
#include <regex>

namespace morvel {

namespace {

using Compiled = std::shared_ptr<const std::wregex>;  // null: the pattern is not valid

// Patterns repeat across every device of a version, so compiled patterns are kept. The cache is
// bounded; when full it is simply emptied.
constexpr qsizetype kCacheLimit = 4096;

Compiled compile(const QString& pattern) {
    static std::mutex mutex;
    static QHash<QString, Compiled> cache;
    {
        std::lock_guard lock(mutex);
        if (const auto it = cache.constFind(pattern); it != cache.constEnd()) return it.value();
    }
    Compiled compiled;
    try {
        compiled = std::make_shared<const std::wregex>(pattern.toStdWString(), std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        log(QStringLiteral("[SchemePattern.matches] ERR: invalid pattern \"%1\": %2")
                .arg(pattern, QString::fromUtf8(e.what())));
    }
    std::lock_guard lock(mutex);
    if (cache.size() >= kCacheLimit) cache.clear();
    cache.insert(pattern, compiled);
    return compiled;
}

}  // namespace

bool SchemePattern::matches(const QString& pattern, const QString& value) {
    if (pattern.isEmpty()) return true;
    if (value.size() > kMaxCheckedLength) return false;
    const Compiled regex = compile(pattern);
    if (!regex) return false;
    try {
        return std::regex_search(value.toStdWString(), *regex);
    } catch (const std::regex_error&) {
        return false;  // too complex to decide: not accepted
    }
}

bool SchemePattern::isValid(const QString& pattern) { return pattern.isEmpty() || compile(pattern) != nullptr; }

}  // namespace morvel
