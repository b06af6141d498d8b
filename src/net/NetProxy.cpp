/*
 * Keeps the credentials of one proxy in the settings, under the text "host:port", and turns
 * proxies and authenticators into log text. An object is filled either from the settings or
 * through its setters, and saveToSettings writes it back over the stored set. Loading and removal
 * compare the url first, so credentials stored for one proxy are not used or deleted for another.
 * The remaining static helpers only read and describe what they are given.
 */
#include "NetProxy.h"

#include <QAuthenticator>
#include <QDateTime>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QtDebug>
#include <stdexcept>

#include "ClientConfig.h"
#include "IAppConfig.h"
#include "StoredStringCipher.h"

namespace {
const QString createdTsKey = QStringLiteral("net/proxy_created_ts");
const QString urlKey = QStringLiteral("net/proxy_url");
const QString userKey = QStringLiteral("net/proxy_user");
const QString passwordKey = QStringLiteral("net/proxy_password");

// Resolved at each use, not in the constructor, so creating a NetProxy does not yet touch
// ClientConfig.
IAppConfig *settingsOrDefault(IAppConfig *settings)
{
    return settings ? settings : ClientConfig::instance()->appConfig();
}

// The stored url is compared as plain text, so saving, loading and removal must all build it here.
// Host "proxy" and port 8080 give "proxy:8080".
QString hostPort(const QString &host, quint16 port)
{
    return host + QLatin1Char(':') + QString::number(port);
}

const char *boolText(bool value)
{
    return value ? "true" : "false";
}
} // namespace

NetProxy::NetProxy() : m_settings(nullptr) {}

NetProxy::NetProxy(IAppConfig *settings) : m_settings(settings) {}

void NetProxy::setHostPort(const QString &host, quint16 port)
{
    m_url = hostPort(host, port);
}

bool NetProxy::loadFromSettings(const QString &host, quint16 port)
{
    return loadFromSettings(hostPort(host, port));
}

bool NetProxy::loadFromSettings(const QString &url)
{
    IAppConfig *settings = settingsOrDefault(m_settings);
    const QString storedUrl = settings->value(urlKey, true).toString();
    // An empty url never matches, so nothing is found while no credentials are stored.
    if (storedUrl.isEmpty() || storedUrl != url)
        return false;
    // The password is decrypted before any member is set, so a failed load leaves the object as it
    // was.
    try {
        const QString password = decryptStoredString(settings->value(passwordKey, true).toString());
        m_password = password;
    } catch (const std::exception &e) {
        qWarning("Unabel to load proxy credentials: %s", e.what());
        return false;
    }
    m_url = storedUrl;
    m_user = settings->value(userKey, true).toString();
    return true;
}

void NetProxy::saveToSettings()
{
    IAppConfig *settings = settingsOrDefault(m_settings);
    QString encryptedPassword;
    // Encrypting comes before the first write. If it fails, the settings keep their earlier set in
    // full instead of a new user beside an old password.
    try {
        encryptedPassword = encryptStoredString(m_password);
    } catch (const std::exception &e) {
        qWarning("NetProxy::saveToSettings: unable to save proxy settings: %s", e.what());
        return;
    }
    settings->setValue(createdTsKey, QDateTime::currentDateTimeUtc(), true);
    settings->setValue(urlKey, m_url, true);
    settings->setValue(userKey, m_user, true);
    settings->setValue(passwordKey, encryptedPassword, true);
}

// Returns false and leaves the settings alone when they hold another proxy's credentials. A null
// settings pointer means the client configuration's store.
bool NetProxy::removeFromSettings(const QString &url, IAppConfig *settings)
{
    settings = settingsOrDefault(settings);
    if (settings->value(urlKey, true).toString() != url)
        return false;
    // The four values belong together; a url left behind would make a later load find an entry
    // without its password.
    settings->remove({createdTsKey, urlKey, userKey, passwordKey});
    return true;
}

bool NetProxy::removeFromSettings(const QString &host, quint16 port, IAppConfig *settings)
{
    return removeFromSettings(hostPort(host, port), settings);
}

// Writes the system's proxy choice for this url to the log and changes no proxy setting.
void NetProxy::checkNetworkProxy(QUrl url)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url, QNetworkProxyQuery::UrlRequest));
    if (proxies.isEmpty()) {
        qInfo("NetProxy::checkNetworkProxy: no system proxies found");
        return;
    }
    // A single NoProxy entry means a direct connection. Beside other entries it is listed like
    // them.
    if (proxies.size() == 1 && proxies.first().type() == QNetworkProxy::NoProxy) {
        qInfo("NetProxy::checkNetworkProxy: no system proxy required");
        return;
    }
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        const QNetworkProxy &proxy = proxies.at(i);
        // The casts give each argument the exact type its format letter expects; qsizetype, for
        // one, differs in width between platforms.
        qInfo("NetProxy::checkNetworkProxy: system proxy[%d of %lld]: type:%s(%d) host:'%s' port:%d caching:%s "
              "transparent:%s",
              int(i), qlonglong(proxies.size()), qUtf8Printable(proxyTypeName(proxy.type())), int(proxy.type()),
              qUtf8Printable(proxy.hostName()), int(proxy.port()), boolText(proxy.isCachingProxy()),
              boolText(proxy.isTransparentProxy()));
    }
}

// Takes an int so that a value outside the known types can still be named: 42 gives "Unknown(42)".
QString NetProxy::proxyTypeName(int type)
{
    switch (type) {
    case QNetworkProxy::DefaultProxy:
        return QStringLiteral("DefaultProxy");
    case QNetworkProxy::Socks5Proxy:
        return QStringLiteral("Socks5Proxy");
    case QNetworkProxy::NoProxy:
        return QStringLiteral("NoProxy");
    case QNetworkProxy::HttpProxy:
        return QStringLiteral("HttpProxy");
    case QNetworkProxy::HttpCachingProxy:
        return QStringLiteral("HttpCachingProxy");
    case QNetworkProxy::FtpCachingProxy:
        return QStringLiteral("FtpCachingProxy");
    default:
        return QStringLiteral("Unknown(%1)").arg(type);
    }
}

QString NetProxy::describeProxy(const QNetworkProxy &proxy)
{
    // Each part fills its own placeholder before the parts are joined. In one long chain, a host
    // name containing "%1" could be changed by a later arg.
    return QStringLiteral("proxy host: %1").arg(proxy.hostName()) + QStringLiteral(" port: %1").arg(proxy.port()) +
           QStringLiteral(" type: %1").arg(proxyTypeName(proxy.type())) +
           QStringLiteral(" caching: %1").arg(QLatin1String(boolText(proxy.isCachingProxy()))) +
           QStringLiteral(" transparent: %1").arg(QLatin1String(boolText(proxy.isTransparentProxy())));
}

// auth must not be null. The user and password are left out of the text, which goes to the log.
QString NetProxy::describeAuthenticator(QAuthenticator *auth)
{
    QString text = QStringLiteral("auth realm:'%1'").arg(auth->realm());
    const QVariantHash options = auth->options();
    if (options.isEmpty())
        return text + QStringLiteral(" options: none");
    text += QStringLiteral(" options [%1]: ").arg(options.size());
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const QVariant &value = it.value();
        text += QLatin1Char(',');
        if (!value.isValid()) {
            text += it.key() + QLatin1Char('\'');
        } else if (value.typeId() == QMetaType::Bool) {
            text += it.key() + QStringLiteral(":'") + QLatin1String(boolText(value.toBool())) + QLatin1Char('\'');
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::QString) {
            // Integers and strings are shown with their value; the types not handled here appear
            // by type name alone, for example "key:(type:QByteArray)".
            text += it.key() + QStringLiteral(":'") + value.toString() + QLatin1Char('\'');
        } else {
            text += it.key() + QStringLiteral(":(type:") + QLatin1String(value.typeName()) + QLatin1Char(')');
        }
    }
    return text;
}
