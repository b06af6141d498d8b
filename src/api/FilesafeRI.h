#pragma once

#include <QString>

#include <functional>

#include "ApiDravoRI.h"
#include "Callback.h"
#include "DownloadedFile.h"
#include "FilesafeObjectsTO.h"
#include "FilesafesTO.h"
#include "Nothing.h"
#include "UploadedFile.h"

class DownloadFile;
class Request;

// The file-safe part of the sync API: the safe list, object lists, folder creation, moves and
// renames, deletes, and the transport-encrypted uploads and downloads.
class FilesafeRI : public ApiDravoRI
{
    Q_OBJECT
public:
    using Progress = std::function<void(qint64, qint64)>;
    // Asked right before a download creates its temporary file beside the target and right before
    // that file takes the target's place: an empty text lets it go on; any other text fails the
    // download with that text, and the target stays as it is.
    using TargetCheck = std::function<QString()>;

    FilesafeRI(ISession *session, QObject *parent);

    void getFilesafes(Callback<FilesafesTO> callback);
    void getObjects(const QString &safeId, const QString &objectPath, int depth, const QString &type,
                    Callback<FilesafeObjectsTO> callback);
    void createDir(const QString &destinationId, const QString &folderName, Callback<FilesafeObjectsTO> callback);
    void moveRenameFile(const QString &objectId, const QString &newName, const QString &oldName,
                        const QString &newParentPath, const QString &oldParentPath, const QString &destinationFolderId,
                        const QString &safeId, const QString &rootFolderId, Callback<Nothing> callback);
    void moveRenameDir(const QString &objectId, const QString &newName, const QString &oldName,
                       const QString &newParentPath, const QString &oldParentPath, const QString &destinationFolderId,
                       const QString &safeId, const QString &rootFolderId, Callback<Nothing> callback);
    void deleteFile(const QString &objectId, bool toTrash, Callback<Nothing> callback);
    void deleteDir(const QString &objectId, bool toTrash, Callback<Nothing> callback);

    // False, without calling the callback, when the local file cannot be read or no transport key
    // is at hand.
    bool uploadFile(const QString &objectId, const QString &localFilePath, const QString &destinationId,
                    Callback<UploadedFile> callback, Progress progress);
    // The same, reporting only the server's record.
    bool uploadFile(const QString &objectId, const QString &localFilePath, const QString &destinationId,
                    Callback<FilesafeObjectsTO> callback, Progress progress);
    void downloadFile(const QString &objectId, const QString &localDestFilePath, qint64 bytesExpected,
                      Callback<DownloadedFile> callback, Progress progress, TargetCheck targetCheck = {});
    // The same, reporting only the size.
    void downloadFile(const QString &objectId, const QString &localDestFilePath, qint64 bytesExpected,
                      Callback<qint64> callback, Progress progress);

    static constexpr int objectListTimeout = 1800000;
    static constexpr int uploadTimeout = 60000;

public slots:
    void on_readyReadDownloadFile(Request *request, DownloadFile *file, const TargetCheck &targetCheck);
    void on_finishedDownloadFile(qlonglong bytesExpected, DownloadFile *file, QString localDestFilePath,
                                 Callback<DownloadedFile> callback, const TargetCheck &targetCheck);

private:
    void moveRename(const QString &segment, const QByteArray &nameHeader, const QString &objectId,
                    const QString &newName, const QString &oldName, const QString &newParentPath,
                    const QString &oldParentPath, const QString &destinationFolderId, const QString &safeId,
                    const QString &rootFolderId, Callback<Nothing> callback);
    void deleteObject(const QString &segment, const QString &objectId, bool toTrash, Callback<Nothing> callback);
    // base path + prefix + the id as one encoded path segment. An id that names nothing makes the
    // request fail without being sent.
    QString idPath(const QString &prefix, const QString &id);
    static void refuseUnusableId(Request *request, const QString &id, const QString &what);
    // The session key, when it fits AES-256; empty otherwise.
    QByteArray transportKey() const;
    QString downloadNameTemplate(const QString &localDestFilePath) const;
};
