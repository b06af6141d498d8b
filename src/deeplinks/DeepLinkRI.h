#pragma once

#include "ApiDravoRI.h"
#include "Callback.h"
#include "DeepLinkResultTO.h"
#include "IDeepLinkRI.h"
#include "SafeObjectRequestTO.h"

class FileSafeDao;
class IFileObjectDao;
class ISyncSettingsDao;

// Share links on the sync API's "/files": maps a local path to its team-safe object and asks the service for
// the link of that file or folder.
class DeepLinkRI : public ApiDravoRI, public IDeepLinkRI
{
    Q_OBJECT
    Q_INTERFACES(IDeepLinkRI)

public:
    // The data-access objects are not owned.
    DeepLinkRI(ISyncSettingsDao *syncSettingsDao, IFileObjectDao *fileObjectDao, FileSafeDao *fileSafeDao,
               ISession *session, QObject *parent);

    void postDeepLinkRequestForDeepLink(const QString &fullPathName, Callback<DeepLinkResultTO> callback) override;
    void postFileDeepLink(const SafeObjectRequestTO &request, Callback<DeepLinkResultTO> callback);
    void postFolderDeepLink(const SafeObjectRequestTO &request, Callback<DeepLinkResultTO> callback);

private:
    void post(const QString &suffix, const SafeObjectRequestTO &request, const Callback<DeepLinkResultTO> &callback);

    ISyncSettingsDao *m_syncSettingsDao;
    IFileObjectDao *m_fileObjectDao;
    FileSafeDao *m_fileSafeDao;
};
