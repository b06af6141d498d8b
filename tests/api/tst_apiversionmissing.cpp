/*
 * Checks which request paths result when the configuration file lacks an API version. A temporary
 * config.json is written and loaded, and ClientConfig is created from it before any interface is
 * built, because the paths depend on it.
 */
#include <QtTest>

#include "ApiDravoRI.h"
#include "ApiTarvekRI.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "FilesafeRI.h"
#include "GermanDictionaryRI.h"

// A configuration without "brand/apiVersion" puts version 0 into both roots.
class TestApiVersionMissing : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir folder;
    ConfigManager tree;

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("config.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"brand": {"appNameInternal": "kelvara", "appName": "Kelvara"}})");
        // Closing flushes the text to disk, so loadFile() does not read an incomplete file.
        file.close();
        QVERIFY(tree.loadFile(file.fileName()));
        ClientConfig::create(&tree);
        QCOMPARE(ClientConfig::instance()->apiVersion, 0);
    }

    void rootsCarryVersionZero()
    {
        // A null session is enough here, as only the path is read.
        QCOMPARE(FilesafeRI(nullptr, nullptr).basePath(), QStringLiteral("/api/sync/0/files"));
        QCOMPARE(ApiTarvekRI(QString(), nullptr, nullptr).basePath(),
                 QStringLiteral("/api/gateway/desktop/passwordsafe/v0"));
        // The word list lies outside the versioned tree.
        QCOMPARE(GermanDictionaryRI(nullptr, nullptr).basePath(), QStringLiteral("/wordlist/v1/words.txt"));
    }
};

QTEST_GUILESS_MAIN(TestApiVersionMissing)
#include "tst_apiversionmissing.moc"
