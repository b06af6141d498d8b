/*
 * Turns a local path into a request for its share link and sends it. DeepLinks maps the path to
 * the ids of safe, root folder and object; what is on disk then decides between the file and the
 * folder endpoint. Both ways end in post(), which hands the callback on with the request. When
 * nothing is sent, the callback is not called and the pending path is cleared instead.
 */
#include "DeepLinkRI.h"

#include "DeepLinks.h"
#include "Request.h"

#include <QDebug>
#include <QFileInfo>

DeepLinkRI::DeepLinkRI(ISyncSettingsDao *syncSettingsDao, IFileObjectDao *fileObjectDao, FileSafeDao *fileSafeDao,
                       ISession *session, QObject *parent)
    : ApiDravoRI(QStringLiteral("/files"), session, parent), m_syncSettingsDao(syncSettingsDao),
      m_fileObjectDao(fileObjectDao), m_fileSafeDao(fileSafeDao)
{
}

void DeepLinkRI::postDeepLinkRequestForDeepLink(const QString &fullPathName, Callback<DeepLinkResultTO> callback)
{
    SafeObjectRequestTO request;
    // On failure the user has already been shown the reason, so nothing more is reported here.
    if (!DeepLinks::buildSafeObjectRequest(fullPathName, request, m_syncSettingsDao, m_fileObjectDao,
                                           m_fileSafeDao)) {
        DeepLinks::setPendingDeepLinkPath(QString());
        return;
    }
    request.logJsonCompact();
    const QFileInfo info(fullPathName);
    if (info.isFile()) {
        postFileDeepLink(request, callback);
    } else if (info.isDir()) {
        postFolderDeepLink(request, callback);
    } else {
        // Gone since it was mapped: nothing will answer, so the next request must not wait for this one.
        qWarning(" DeepLinkRI::postDeepLinkRequestForDeepLink bad file path or object missing");
        DeepLinks::setPendingDeepLinkPath(QString());
    }
}

void DeepLinkRI::postFileDeepLink(const SafeObjectRequestTO &request, Callback<DeepLinkResultTO> callback)
{
    post(QStringLiteral("/getFileDeepLink"), request, callback);
}

void DeepLinkRI::postFolderDeepLink(const SafeObjectRequestTO &request, Callback<DeepLinkResultTO> callback)
{
    post(QStringLiteral("/getFolderDeepLink"), request, callback);
}

void DeepLinkRI::post(const QString &suffix, const SafeObjectRequestTO &request,
                      const Callback<DeepLinkResultTO> &callback)
{
    // The pending path is left as it is here, since the request is now under way.
    Request::postJson(basePath() + suffix, request.toJsonDocument())->execute(session, callback);
}
