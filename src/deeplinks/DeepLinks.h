#pragma once

#include "ErrorCode.h"

#include <QString>

// The process-wide path of a file or folder that waits for a share-link request: set from the
// command line or by a message of another instance, taken by the main window after login.
class DeepLinks
{
public:
    DeepLinks() = delete;

    // An empty text clears the pending path.
    static void setPendingDeepLinkPath(const QString &path);
    static QString pendingDeepLinkPath();
    // Tells the user why the request for the file (or folder) failed.
    static void showRequestError(ErrorCode code, bool isFile);
};
