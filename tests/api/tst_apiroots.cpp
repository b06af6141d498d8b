/*
 * Pins the URL roots of the request interfaces and their place in Qt's meta-object system. No
 * request is sent, so the fixture only supplies a session and a configuration and needs no login.
 * Paths are read from short-lived interface objects, and the roots are also computed directly for
 * given version numbers.
 */
#include <QtTest>

#include "ApiDravoRI.h"
#include "ApiTarvekRI.h"
#include "DataInheritanceRI.h"
#include "FilesafeRI.h"
#include "GermanDictionaryRI.h"
#include "PrivateSpaceLockRI.h"
#include "ServiceFixture.h"
#include "StatisticsRI.h"

class TestApiRoots : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
    }

    void basePaths()
    {
        ISession *session = &fixture->session();
        QCOMPARE(FilesafeRI(session, nullptr).basePath(), QStringLiteral("/api/sync/1/files"));
        // The sub-path is appended as it stands, so its leading slash has to come from the caller.
        QCOMPARE(ApiTarvekRI(QStringLiteral("/quota"), session, nullptr).basePath(),
                 QStringLiteral("/api/gateway/desktop/passwordsafe/v1/quota"));
        QCOMPARE(ApiTarvekRI(QStringLiteral("/features"), session, nullptr).basePath(),
                 QStringLiteral("/api/gateway/desktop/passwordsafe/v1/features"));
        QCOMPARE(StatisticsRI(session, nullptr).basePath(), QStringLiteral("/api/sync/1/statistics"));
        QCOMPARE(PrivateSpaceLockRI(session, nullptr).basePath(),
                 QStringLiteral("/api/sync/1/account/getPrivateSpaceLocked"));
        QCOMPARE(DataInheritanceRI(session, nullptr).basePath(), QStringLiteral("/api/sync/1/inheritance"));
        QCOMPARE(GermanDictionaryRI(session, nullptr).basePath(), QStringLiteral("/wordlist/v1/words.txt"));
    }

    // root() takes the version as an argument, so other numbers can be tried without a second
    // configuration. Version 0 is not replaced by a default: it appears as "/api/sync/0" and "v0".
    void rootsFollowTheVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("sync");
        QTest::addColumn<QString>("gateway");
        QTest::newRow("built in") << 1 << "/api/sync/1"
                                  << "/api/gateway/desktop/passwordsafe/v1";
        QTest::newRow("twelve") << 12 << "/api/sync/12"
                                << "/api/gateway/desktop/passwordsafe/v12";
        QTest::newRow("none") << 0 << "/api/sync/0"
                              << "/api/gateway/desktop/passwordsafe/v0";
    }

    void rootsFollowTheVersion()
    {
        QFETCH(int, version);
        QFETCH(QString, sync);
        QFETCH(QString, gateway);
        QCOMPARE(ApiDravoRI::root(version), sync);
        QCOMPARE(ApiTarvekRI::root(version), gateway);
    }

    void everyInterfaceIsAGenericRI()
    {
        ISession *session = &fixture->session();
        FilesafeRI files(session, nullptr);
        StatisticsRI statistics(session, nullptr);
        PrivateSpaceLockRI lock(session, nullptr);
        DataInheritanceRI inheritance(session, nullptr);
        GermanDictionaryRI dictionary(session, nullptr);
        ApiTarvekRI quota(QStringLiteral("/quota"), session, nullptr);
        const QList<QObject *> interfaces{&files, &statistics, &lock, &inheritance, &dictionary, &quota};
        // qt_metacast() looks a class up by name and yields null if it is not among the bases
        // known to the meta-object. Comparing with static_cast also proves that the pointer is the
        // right one.
        for (QObject *object : interfaces)
            QCOMPARE(object->qt_metacast("GenericRI"), static_cast<void *>(static_cast<GenericRI *>(object)));
        QCOMPARE(QString::fromLatin1(files.metaObject()->className()), QStringLiteral("FilesafeRI"));
        QCOMPARE(QString::fromLatin1(statistics.metaObject()->className()), QStringLiteral("StatisticsRI"));
        QCOMPARE(QString::fromLatin1(inheritance.metaObject()->className()), QStringLiteral("DataInheritanceRI"));
        QCOMPARE(QString::fromLatin1(dictionary.metaObject()->className()), QStringLiteral("GermanDictionaryRI"));
        // Interfaces without a meta-object of their own report the base's.
        QCOMPARE(QString::fromLatin1(lock.metaObject()->className()), QStringLiteral("GenericRI"));
        QCOMPARE(QString::fromLatin1(quota.metaObject()->className()), QStringLiteral("GenericRI"));
        // methodOffset() is the number of inherited methods, so the difference counts those that
        // FilesafeRI itself adds. A new signal, slot or invokable method there changes this
        // number.
        QCOMPARE(files.metaObject()->methodCount() - files.metaObject()->methodOffset(), 2);
    }
};

QTEST_GUILESS_MAIN(TestApiRoots)
#include "tst_apiroots.moc"
