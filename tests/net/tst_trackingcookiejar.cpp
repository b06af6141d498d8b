/*
 * Checks when TrackingCookieJar announces a session cookie by its signal. The signal comes from
 * within setCookiesFromUrl, before the jar stores anything, and does not depend on whether the jar
 * accepts the cookie. Only the exact name JSESSIONID counts.
 */
#include <QtTest>

#include <QNetworkCookie>

#include "TrackingCookieJar.h"

namespace {
QNetworkCookie cookie(const QByteArray &name, const QByteArray &value)
{
    return QNetworkCookie(name, value);
}
} // namespace

class TestTrackingCookieJar : public QObject
{
    Q_OBJECT
private slots:
    void announcesSessionCookieBeforeStoring()
    {
        TrackingCookieJar jar;
        const QUrl url(QStringLiteral("https://sync.example.test/api/sync/1/x"));
        // Starts at -1 so that a signal that never came cannot pass for an empty jar, which gives
        // 0.
        int storedWhenAnnounced = -1;
        QList<QNetworkCookie> announced;
        connect(&jar, &TrackingCookieJar::setCookieJsessionidReceived, this,
                [&](const QNetworkCookie &c, const QUrl &u) {
                    // The slot runs inside setCookiesFromUrl, so this counts what the jar holds at
                    // the moment of the announcement.
                    storedWhenAnnounced = jar.cookiesForUrl(url).size();
                    announced << c;
                    QCOMPARE(u, url);
                });

        QVERIFY(jar.setCookiesFromUrl({cookie("a", "1"), cookie("JSESSIONID", "X")}, url));

        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first().value(), QByteArray("X"));
        QCOMPARE(storedWhenAnnounced, 0);
        // Afterwards both cookies are stored; the announcement takes none away.
        QCOMPARE(jar.cookiesForUrl(url).size(), 2);
    }

    void ignoresOtherCase()
    {
        TrackingCookieJar jar;
        QSignalSpy spy(&jar, &TrackingCookieJar::setCookieJsessionidReceived);
        // One name differs in case and the other only begins with the right name, so neither may
        // be announced.
        jar.setCookiesFromUrl({cookie("jsessionid", "X"), cookie("JSESSIONIDX", "Y")},
                              QUrl(QStringLiteral("https://sync.example.test/")));
        QCOMPARE(spy.count(), 0);
    }

    void announcesCookieTheJarRejects()
    {
        TrackingCookieJar jar;
        QSignalSpy spy(&jar, &TrackingCookieJar::setCookieJsessionidReceived);
        QNetworkCookie foreign = cookie("JSESSIONID", "X");
        // A host under example.test may not set a cookie for other.test, so the jar refuses it and
        // setCookiesFromUrl returns false.
        foreign.setDomain(QStringLiteral(".other.test"));
        const QUrl url(QStringLiteral("https://sync.example.test/"));

        QVERIFY(!jar.setCookiesFromUrl({foreign}, url));

        QCOMPARE(spy.count(), 1);
        QVERIFY(jar.cookiesForUrl(url).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTrackingCookieJar)
#include "tst_trackingcookiejar.moc"
