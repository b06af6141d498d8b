#include <QtTest>

#include "DatabaseTestSupport.h"

#include "CredentialDatabaseKeyStore.h"
#include "SensitiveValueFilter.h"

using namespace DatabaseTestSupport;

// The key life cycle against the platform credential store (a private Secret Service in the test run).
class TestCredentialDatabaseKeyStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { createClientConfig(QStringLiteral("kelvara-dbkeystore-test")); }

    void storesAndReadsBackTheKey()
    {
        CredentialDatabaseKeyStore store;
        const QByteArray key = QByteArray::fromHex("ff00ee11dd22cc33bb44aa5599668877ff00ee11dd22cc33bb44aa5599668877");
        store.setDatabaseKey(41, key);
        QCOMPARE(store.getDatabaseKey(41), key);
        QVERIFY(store.getDatabaseKey(4242).isEmpty());
    }

    void loginKeySurvivesInTheCredentialStore()
    {
        SensitiveValueFilter filter;
        filter.generateKey();
        QVERIFY(filter.syncKey(7));
        QVERIFY(filter.testKeyRetrieval(7));
        const auto protectedPath = filter.protect(QStringLiteral("Docs/plan.odt"));

        // A later login finds the key again, even after the table was wiped.
        filter.clearKeys();
        filter.generateKey();
        QVERIFY(filter.loadKey(7));
        QCOMPARE(filter.protect(QStringLiteral("Docs/plan.odt")), protectedPath);
        QCOMPARE(filter.release(protectedPath.first, protectedPath.second), QStringLiteral("Docs/plan.odt"));
    }
};

QTEST_GUILESS_MAIN(TestCredentialDatabaseKeyStore)
#include "tst_credentialdatabasekeystore.moc"
