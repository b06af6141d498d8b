#pragma once

#include <QString>
#include <QtGlobal>

// One online file safe as the service lists it and as the table file_safe keeps it. The server
// interface fills it from the safe list; the store writes it and reads rows back into it.
struct FileSafeRecord
{
    QString safeId;
    QString safeName;
    // Falls back to the safe name when the service sends none.
    QString displaySafeName;
    QString safeType;
    QString access;
    qint64 storageQuota = 0;
    qint64 storageUsed = 0;
    bool hasTrash = false;
    QString rootFolderId;
    int roleType = 0;
    // The service's mark of the safe's last change.
    QString lastEvent;
    QString expiryDate;
    bool hasTeamPasswordSafe = false;
    int passwordSafeId = 0;
    // Not stored: derived from the safe type when a row is read.
    bool isTeamSafe = false;

    static const QString typeInbox;
    static const QString typeTeamSafe;
};
