/*
 * Leaves all cookie storage to QNetworkCookieJar and adds one step: setCookiesFromUrl() looks for
 * session cookies and emits a signal for each. The other overrides only forward.
 */
#include "TrackingCookieJar.h"

#include <QNetworkCookie>
#include <QUrl>

namespace {
const QByteArray sessionCookieName = QByteArrayLiteral("JSESSIONID");
}

TrackingCookieJar::TrackingCookieJar(QObject *parent) : QNetworkCookieJar(parent) {}

QList<QNetworkCookie> TrackingCookieJar::cookiesForUrl(const QUrl &url) const
{
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool TrackingCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    // Announced before storing, so a cookie the base jar rejects is still reported.
    for (const QNetworkCookie &cookie : cookies) {
        // The name must match exactly, including case.
        if (cookie.name() == sessionCookieName)
            emit setCookieJsessionidReceived(cookie, url);
    }
    // The result is the base jar's, true when at least one cookie was stored; it says nothing
    // about the signals.
    return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
}

bool TrackingCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    return QNetworkCookieJar::insertCookie(cookie);
}

bool TrackingCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    return QNetworkCookieJar::updateCookie(cookie);
}

bool TrackingCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    return QNetworkCookieJar::deleteCookie(cookie);
}
