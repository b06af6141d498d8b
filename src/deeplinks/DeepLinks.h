#pragma once

#include "ErrorCode.h"

#include <QObject>
#include <QString>

class FileSafeDao;
class IFileObjectDao;
class ISyncSettingsDao;
class SafeObjectRequestTO;

// Share links of local files and folders: the one path that waits for its request, the mapping of a local
// path inside a synchronised team-safe folder to the object the service knows, and the boxes that tell the
// user why a link cannot be made. Static members only; main thread only.
class DeepLinks : public QObject
{
    Q_OBJECT

public:
    // Why a local path cannot get a share link.
    enum class DLErrorCode {
        OBJECT_NOT_IN_A_TEAM_SAFE = 0,
        FILE_WITH_LOCAL_CHANGES = 1,
        OBJECT_NEVER_SYNCHRONIZED = 2,
        TEAM_SAFE_NOT_AVAILABLE_FOR_USER = 3,
    };
    Q_ENUM(DLErrorCode)

    DeepLinks();

    // An empty text clears the pending path.
    static void setPendingDeepLinkPath(const QString &path);
    static QString pendingDeepLinkPath();

    // Fills the request for the path and returns true; otherwise shows why not and leaves the request as it was.
    static bool buildSafeObjectRequest(const QString &fullPathName, SafeObjectRequestTO &request,
                                       ISyncSettingsDao *syncSettingsDao, IFileObjectDao *fileObjectDao,
                                       FileSafeDao *fileSafeDao);

    static void showBuildError(DLErrorCode code, bool isFile);
    static void showBuildError(DLErrorCode code);
    // Tells the user why the request for the file (or folder) failed.
    static void showRequestError(ErrorCode code, bool isFile);
    // At most one box is open: a new one replaces the last.
    static void showMessageBox(const QString &text);
};
