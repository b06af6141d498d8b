#pragma once

#include "GenericRI.h"

// Server interfaces of the sync API, below "/api/sync/<version>".
class ApiDravoRI : public GenericRI
{
public:
    ApiDravoRI(const QString &path, ISession *session, QObject *parent);

    QString basePath() override;

    // The root of the sync API for an interface version.
    static QString root(int apiVersion);
};
