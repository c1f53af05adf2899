#pragma once
// Every path beside the executable. The folders are created when a path is asked for.

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace morvel {

class FilePathManager {
public:
    // The folder that holds the running executable; by default the application's folder.
    // Start-up (and tests) may point it elsewhere before the first path is asked for.
    static void setExecutableDirectory(const QString& dir);
    static QString executableDirectory();

    // Where the files are kept: beside the executable wherever that folder can be written, else
    // the user's own data folder (the platform's place for the application's data). `moved` tells
    // that it is the second; a user folder that cannot be written either leaves them beside the
    // executable, where they fail as before.
    struct FilesPlace {
        QString folder;
        bool moved = false;
        friend bool operator==(const FilesPlace&, const FilesPlace&) = default;
    };
    using WritableCheck = std::function<bool(const QString& folder)>;
    static FilesPlace chooseFilesPlace(const QString& executableDir, const QString& userDataDir,
                                       const WritableCheck& writable);
    // Whether files can be made in the folder: its settings and logs folders exist or can be made,
    // and a file can be created (and is removed again) in each.
    static bool canKeepFilesIn(const QString& folder);
    // Keeps settings, logs and caches in `folder` from now on, in place of the executable's folder,
    // which cannot be written. The token file is still read beside the executable: it is put there
    // for the program, never written by it.
    static void keepFilesIn(const QString& folder);
    // Whether the user is still to be told that the files are kept in `folder`: true the first time
    // for a folder (and notes it in the preferences), false afterwards.
    static bool firstTimeKeptIn(const QString& folder);
    // At start, before the first file is touched: keeps the files where chooseFilesPlace says
    // (the executable's folder, or the user data folder). Gives the folder the user is to be told
    // of: the user data folder, the first time the files are kept there; none otherwise.
    static std::optional<QString> placeFiles(const QString& userDataDir, const WritableCheck& writable);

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
