#pragma once

#include <QString>
#include <QUrl>

class IAppConfig;
class QAuthenticator;
class QNetworkProxy;

// One set of proxy credentials and the helpers around proxies. Only one set is stored
// in the settings at a time; the password is kept there through the stored-string cipher.
class NetProxy
{
public:
    NetProxy();
    // Uses the given settings store instead of the client configuration's.
    explicit NetProxy(IAppConfig *settings);

    void setHostPort(const QString &host, quint16 port);
    QString url() const { return m_url; }
    QString user() const { return m_user; }
    void setUser(const QString &user) { m_user = user; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }

    bool loadFromSettings(const QString &host, quint16 port);
    bool loadFromSettings(const QString &url);
    void saveToSettings();

    static bool removeFromSettings(const QString &url, IAppConfig *settings = nullptr);
    static bool removeFromSettings(const QString &host, quint16 port, IAppConfig *settings = nullptr);

    static void checkNetworkProxy(QUrl url);
    static QString proxyTypeName(int type);
    static QString describeProxy(const QNetworkProxy &proxy);
    static QString describeAuthenticator(QAuthenticator *auth);

private:
    IAppConfig *m_settings;
    QString m_url;
    QString m_user;
    QString m_password;
};
