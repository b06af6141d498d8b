/*
 * Prefixes an interface's own path with the versioned sync root.
 */
#include "ApiDravoRI.h"

#include "ClientConfig.h"

ApiDravoRI::ApiDravoRI(const QString &path, ISession *session, QObject *parent) : GenericRI(path, session, parent) {}

QString ApiDravoRI::basePath()
{
    const ClientConfig *config = ClientConfig::instance();
    // Without a configuration the version is 0, giving "/api/sync/0".
    return root(config ? config->apiVersion : 0) + path;
}

QString ApiDravoRI::root(int apiVersion)
{
    return QStringLiteral("/api/sync/%1").arg(apiVersion);
}
