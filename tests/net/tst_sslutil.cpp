/*
 * Checks SslUtil's names for SSL error codes against a table, and its description of the SSL
 * library against what OpenSSL reports about itself when the test runs.
 */
#include <QtTest>

#include <QRegularExpression>

#include <openssl/crypto.h>

#include "SslUtil.h"

class TestSslUtil : public QObject
{
    Q_OBJECT
private slots:
    void errorNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("-1") << -1 << "UnspecifiedError";
        QTest::newRow("0") << 0 << "NoError";
        QTest::newRow("9") << 9 << "SelfSignedCertificate";
        QTest::newRow("11") << 11 << "UnableToGetLocalIssuerCertificate";
        QTest::newRow("22") << 22 << "HostNameMismatch";
        QTest::newRow("24") << 24 << "CertificateBlacklisted";
        // 25 lies just past the last named code in this table. A code without a name must come
        // back as text with its number, here "Unknown(25)", and the same holds for negative and
        // large values.
        QTest::newRow("25") << 25 << "Unknown(25)";
        QTest::newRow("-2") << -2 << "Unknown(-2)";
        QTest::newRow("1000") << 1000 << "Unknown(1000)";
    }

    void errorNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(SslUtil::sslErrorName(static_cast<QSslError::SslError>(code)), name);
    }

    void libraryDescriptionStartsWithVersionText()
    {
        const QString description = SslUtil::sslLibraryDescription();
        // Two calls must give the same text.
        QCOMPARE(description, SslUtil::sslLibraryDescription());
        QString versionOnly = description;
        // Cuts from the first " [" to the end, so "V [a; b; c; d]" becomes "V" and only the
        // version text is left to compare.
        versionOnly.remove(QRegularExpression(QStringLiteral(" \\[.*$")));
        QCOMPARE(versionOnly, QString::fromUtf8(OpenSSL_version(OPENSSL_VERSION)));
        QVERIFY(description.endsWith(QLatin1Char(']')));
        // Three semicolons separate at least four parts.
        QCOMPARE(description.count(QLatin1Char(';')) >= 3, true);
        QVERIFY(description.contains(QString::fromUtf8(OpenSSL_version(OPENSSL_DIR))));
    }
};

QTEST_GUILESS_MAIN(TestSslUtil)
#include "tst_sslutil.moc"
