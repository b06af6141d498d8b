#pragma once

#include <QJsonDocument>

// PLACEHOLDER until the share-link server interface is built: the service's answer to a share-link request,
// without fields yet.
class DeepLinkResultTO
{
public:
    // For the log.
    QJsonDocument toJsonDocument() const;
};
