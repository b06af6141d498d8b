#include "DeepLinkResultTO.h"

#include <QJsonObject>

// PLACEHOLDER: the share-link server interface replaces this file.
QJsonDocument DeepLinkResultTO::toJsonDocument() const
{
    return QJsonDocument(QJsonObject());
}
