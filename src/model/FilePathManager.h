#pragma once
// Every path beside the executable. The folders are created when a path is asked for.

#include <QString>

namespace morvel {

class FilePathManager {
public:
    // The folder that holds the running executable; by default the application's folder.
    // Start-up (and tests) may point it elsewhere before the first path is asked for.
    static void setExecutableDirectory(const QString& dir);
    static QString executableDirectory();

    static QString _getBaseLogDirectory();     // <exe dir>/logs, created with its parents
    static QString getMorvelLogFilePath();     // <exe dir>/logs/morvel.log
    static QString getMorvelComLogFilePath();  // <exe dir>/logs/morvel_com.log
    static QString _getBaseConfigDirectory();  // <exe dir>/settings, created with its parents
    static QString getConfigFilePath();        // <exe dir>/settings/config.json
    static QString getSettingsFilePath();      // <exe dir>/settings/settings.json
    static QString getDevicesSettingsPath();   // <exe dir>/settings/com.pavrin.morvel.devicesSettings, created
    static QString getDotTokenFilePath();      // <exe dir>/data_config.sys, creates nothing

    // Thrown by the folder-creating operations when a folder cannot be made.
    struct FolderError {
        QString message;
    };
};

}  // namespace morvel
