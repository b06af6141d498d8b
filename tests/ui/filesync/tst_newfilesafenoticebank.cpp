// The notice of new file safes in the bank edition: its own window title and heading, the rest as in every
// edition.
#include "AdvancedStorageLocationView.h"
#include "ClientConfig.h"
#include "DirUtil.h"
#include "NewFileSafeAvailableDialog.h"
#include "PushButton.h"
#include "TestApplication.h"

#include <QLabel>
#include <QtTest>

class TestNewFileSafeNoticeBank : public QObject
{
    Q_OBJECT

private slots:
    void bankEditionNamesItsOwnTitle()
    {
        QVERIFY(ClientConfig::instance()->isBriselBrand());
        DirUtil dirUtil;
        NewFileSafeAvailableDialog notice(&dirUtil, nullptr, nullptr, Qt::Sheet);
        QCOMPARE(notice.windowTitle(), QStringLiteral("Lyrex"));
        QCOMPARE(notice.findChild<QLabel *>(QStringLiteral("titleLabel"))->text(), QStringLiteral("My Lyrex"));
        QCOMPARE(notice.findChild<PushButton *>(QStringLiteral("saveButton"))->text(), QStringLiteral("Save"));
        QVERIFY(notice.findChild<QLabel *>(QStringLiteral("textLabel"))->text().startsWith(QStringLiteral("Choose")));
        // All rows start unticked, and Save without a tick creates nothing (there is no store to reach).
        FilesafeTO safe;
        safe.safeId = QStringLiteral("1");
        safe.safeName = QStringLiteral("Team");
        safe.safeType = QStringLiteral("TEAMSAFE");
        safe.expiryDate = QStringLiteral("2099-01-01 00:00:00");
        notice.showForSafes({safe});
        QVERIFY(notice.isVisible());
        QVERIFY(!notice.storageTable()->enabledBox(0)->isChecked());
        notice.on_saveButton_clicked();
        QVERIFY(!notice.isVisible());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration(QStringLiteral("brisel"));
    TestApplication::useLanguage(QStringLiteral("en"));
    TestNewFileSafeNoticeBank test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_newfilesafenoticebank.moc"
