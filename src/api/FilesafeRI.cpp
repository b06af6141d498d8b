/*
 * Builds the requests for listing safes and objects, creating folders, moving, renaming and
 * deleting. Each operation prepares a Request, adds its headers or query items, and ends by
 * handing it to execute() with the session and the caller's callback. The file and folder variants
 * share moveRename() and deleteObject() and differ there only in the path segment and the name
 * header. An id placed in a path goes through idPath() and must also be passed to
 * refuseUnusableId() before the request is executed.
 */
#include "FilesafeRI.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "ISession.h"
#include "Request.h"

FilesafeRI::FilesafeRI(ISession *session, QObject *parent) : ApiDravoRI(QStringLiteral("/files"), session, parent) {}

void FilesafeRI::getFilesafes(Callback<FilesafesTO> callback)
{
    Request::get(basePath() + QStringLiteral("/info"))->execute(session, callback);
}

void FilesafeRI::getObjects(const QString &safeId, const QString &objectPath, int depth, const QString &type,
                            Callback<FilesafeObjectsTO> callback)
{
    // The path is built before the id is checked, so an unusable id briefly yields the address of
    // the list itself; the refusal on the next line keeps that request from going out.
    Request *request = Request::get(idPath(QStringLiteral("/info/"), safeId));
    refuseUnusableId(request, safeId, QStringLiteral("safe id"));
    request->setTimeout(objectListTimeout);
    request->setQueryItems({{QStringLiteral("depth"), QString::number(depth)}, {QStringLiteral("type"), type}});
    // The object path travels in a header instead of the URL. Encoding it lets names with
    // characters outside ASCII pass through a raw header.
    request->setRawHeaders({{"X-Object-Path", Request::percentEncoded(objectPath)}});
    request->execute(session, callback);
}

void FilesafeRI::createDir(const QString &destinationId, const QString &folderName,
                           Callback<FilesafeObjectsTO> callback)
{
    // The body stays empty, because the folder name and its destination both travel in headers.
    Request *request = Request::postData(basePath() + QStringLiteral("/folder"), QByteArray(),
                                         QStringLiteral("text/plain; charset=UTF-8"));
    // The service takes the destination id as it is; only the name is encoded.
    request->setRawHeaders(
        {{"X-Foldername", Request::percentEncoded(folderName)}, {"X-Destination", destinationId.toUtf8()}});
    request->execute(session, callback);
}

void FilesafeRI::moveRenameFile(const QString &objectId, const QString &newName, const QString &oldName,
                                const QString &newParentPath, const QString &oldParentPath,
                                const QString &destinationFolderId, const QString &safeId, const QString &rootFolderId,
                                Callback<Nothing> callback)
{
    moveRename(QStringLiteral("/file/"), "X-Filename", objectId, newName, oldName, newParentPath, oldParentPath,
               destinationFolderId, safeId, rootFolderId, callback);
}

void FilesafeRI::moveRenameDir(const QString &objectId, const QString &newName, const QString &oldName,
                               const QString &newParentPath, const QString &oldParentPath,
                               const QString &destinationFolderId, const QString &safeId, const QString &rootFolderId,
                               Callback<Nothing> callback)
{
    moveRename(QStringLiteral("/folder/"), "X-Foldername", objectId, newName, oldName, newParentPath, oldParentPath,
               destinationFolderId, safeId, rootFolderId, callback);
}

void FilesafeRI::moveRename(const QString &segment, const QByteArray &nameHeader, const QString &objectId,
                            const QString &newName, const QString &oldName, const QString &newParentPath,
                            const QString &oldParentPath, const QString &destinationFolderId, const QString &safeId,
                            const QString &rootFolderId, Callback<Nothing> callback)
{
    const QString requestPath = idPath(segment, objectId);
    Request *request = nullptr;
    // Move and rename are independent parts of one PUT: a changed parent adds the JSON body, a
    // changed name adds the header, and both may go together. Moving "b" from "/a" to "" without
    // renaming sends a body with the path "/" and no name header. The parents are compared before
    // "/" is filled in, so "" and "/" count as different.
    if (newParentPath != oldParentPath) {
        const QJsonObject destination{
            {QStringLiteral("safeId"), safeId},
            {QStringLiteral("id"), destinationFolderId},
            {QStringLiteral("rootFolderId"), rootFolderId},
            {QStringLiteral("path"), newParentPath.isEmpty() ? QStringLiteral("/") : newParentPath},
        };
        request = Request::putJson(requestPath, QJsonDocument(destination));
    } else {
        request = Request::put(requestPath);
    }
    refuseUnusableId(request, objectId, QStringLiteral("object id"));
    // Left out when the name is unchanged, so a pure move carries no new name.
    if (newName != oldName)
        request->setRawHeaders({{nameHeader, Request::percentEncoded(newName)}});
    request->execute(session, callback);
}

void FilesafeRI::deleteFile(const QString &objectId, bool toTrash, Callback<Nothing> callback)
{
    deleteObject(QStringLiteral("/file/"), objectId, toTrash, callback);
}

void FilesafeRI::deleteDir(const QString &objectId, bool toTrash, Callback<Nothing> callback)
{
    deleteObject(QStringLiteral("/folder/"), objectId, toTrash, callback);
}

void FilesafeRI::deleteObject(const QString &segment, const QString &objectId, bool toTrash, Callback<Nothing> callback)
{
    Request *request = Request::deleteResource(idPath(segment, objectId));
    refuseUnusableId(request, objectId, QStringLiteral("object id"));
    // Both settings of toTrash send an explicit mode, so the choice is not left to the service.
    request->setQueryItems(
        {{QStringLiteral("mode"), toTrash ? QStringLiteral("trash") : QStringLiteral("trashToPrivate")}});
    request->execute(session, callback);
}

QString FilesafeRI::idPath(const QString &prefix, const QString &id)
{
    // The prefix must bring its own slashes, as in "/file/", because nothing is added between the
    // parts.
    return basePath() + prefix + Request::pathSegment(id);
}

void FilesafeRI::refuseUnusableId(Request *request, const QString &id, const QString &what)
{
    // Ids come from the server or the database; one that names nothing must not turn into the path
    // of the collection itself.
    if (Request::pathSegment(id).isEmpty())
        request->refuseToSend(QStringLiteral("no usable %1").arg(what));
}
