/*
 * Prefixes an interface's own path with the versioned gateway root.
 */
#include "ApiTarvekRI.h"

#include "ClientConfig.h"

ApiTarvekRI::ApiTarvekRI(const QString &path, ISession *session, QObject *parent) : GenericRI(path, session, parent) {}

QString ApiTarvekRI::basePath()
{
    const ClientConfig *config = ClientConfig::instance();
    // Without a configuration the version is 0, so the root ends in "/v0".
    return root(config ? config->apiVersion : 0) + path;
}

QString ApiTarvekRI::root(int apiVersion)
{
    return QStringLiteral("/api/gateway/desktop/passwordsafe/v%1").arg(apiVersion);
}
