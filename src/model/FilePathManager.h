#pragma once
// Every path beside the executable. The folders are created when a path is asked for.

#include <QString>

#include <QCoroTask>

#include <optional>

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

    // Reads the token file at path (see getDotTokenFilePath): one line "<masked token>|<bcrypt hash>",
    // where the masked token is the token's bytes XORed with the token-file key and Base64-encoded.
    // Gives the token only when the hash is a bcrypt hash of it; every other outcome gives none and
    // writes its line to the application log (a file of zero length gives none silently). The work
    // runs on a background thread; the token itself is never logged.
    static QCoro::Task<std::optional<QString>> readAndValidateWithBcrypt(const QString& path);

    // Thrown by the folder-creating operations when a folder cannot be made.
    struct FolderError {
        QString message;
    };
};

}  // namespace morvel
