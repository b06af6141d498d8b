#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

// Qt's standard cookie jar that also announces every JSESSIONID cookie a reply sets,
// so the session can log which server session the client is in.
class TrackingCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit TrackingCookieJar(QObject *parent = nullptr);

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

signals:
    void setCookieJsessionidReceived(QNetworkCookie cookie, QUrl url);
};
