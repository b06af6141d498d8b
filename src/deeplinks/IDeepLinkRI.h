#pragma once

#include "Callback.h"
#include "DeepLinkResultTO.h"

#include <QObject>
#include <QString>

// Asks the service for a share link of a local file or folder of a synchronised team safe.
class IDeepLinkRI
{
public:
    virtual ~IDeepLinkRI() = default;

    // Maps the path and sends the request; the callback hears exactly once when a request was sent and not at
    // all when the path cannot be shared (the pending path is then cleared here).
    virtual void postDeepLinkRequestForDeepLink(const QString &fullPathName, Callback<DeepLinkResultTO> callback) = 0;
};

Q_DECLARE_INTERFACE(IDeepLinkRI, "org.kelvara.IDeepLinkRI")
