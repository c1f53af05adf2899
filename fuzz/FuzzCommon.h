#pragma once
// Shared set-up of the fuzz targets: one core application for the Qt parts, logs kept in a
// temporary folder, and the input as bytes.
#include "model/FilePathManager.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace morvel::fuzz {

inline void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QString dir = QDir::tempPath() + QStringLiteral("/morvel-fuzz");
    QDir().mkpath(dir);
    FilePathManager::setExecutableDirectory(dir);
}

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace morvel::fuzz
