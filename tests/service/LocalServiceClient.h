#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FilesafeRI.h"
#include "LocalServiceProcess.h"

// What the tests of the program do over the client's own file-safe requests once logged in: find the
// account's private safe and send a file to it.
namespace LocalServiceClient {

// The account's private safe as the safe list shows it; an empty record when the list fails.
inline FilesafeTO privateSafe(LoopbackSession &session)
{
    FilesafeRI files(&session, nullptr);
    const Result<FilesafesTO> safes =
        awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> callback) { files.getFilesafes(callback); }, 60000);
    for (const FilesafeTO &safe : safes.value().filesafes) {
        if (safe.safeType == QLatin1String("PRIVATE"))
            return safe;
    }
    return FilesafeTO();
}

// Uploads the content as a new file of that name into the folder, or as a new version of the object when
// objectId is given; the service's answer as the client reads it.
inline Result<FilesafeObjectsTO> upload(LoopbackSession &session, const QString &folderId, const QString &name,
                                        const QByteArray &content, const QString &objectId = QString())
{
    QTemporaryDir local;
    const QString path = local.filePath(name);
    QFile file(path);
    if (!local.isValid() || !file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return Result<FilesafeObjectsTO>(ERR_LOCAL_DATA, QStringLiteral("cannot write the local file"));
    file.close();
    FilesafeRI files(&session, nullptr);
    return awaitOneResult<FilesafeObjectsTO>(
        [&](Callback<FilesafeObjectsTO> callback) {
            if (!files.uploadFile(objectId, path, folderId, callback, {}))
                callback.invokeError(ERR_LOCAL_DATA, QStringLiteral("the upload did not start"));
        },
        120000);
}

} // namespace LocalServiceClient
