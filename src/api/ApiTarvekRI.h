#pragma once

#include "GenericRI.h"

// Server interfaces of the password gateway, below "/api/gateway/desktop/passwordsafe/v<version>".
class ApiTarvekRI : public GenericRI
{
public:
    ApiTarvekRI(const QString &path, ISession *session, QObject *parent);

    QString basePath() override;

    // The root of the password gateway for an interface version.
    static QString root(int apiVersion);
};
