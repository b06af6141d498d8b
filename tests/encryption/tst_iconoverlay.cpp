// The folder icon: on this platform no synchronised folder gets a file written or removed.
#include "IconOverlay.h"
#include "NoDaemonDriverManager.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// A drive control that reports one status for every setting and counts the questions.
class FixedStatusManager : public NoDaemonDriverManager
{
public:
    explicit FixedStatusManager(halvorn::daemon::api::status status) : m_status(status) {}
    halvorn::daemon::api::status getDaemonStatus(const SyncSetting &) override
    {
        // Counted whatever the setting is, so the test sees each question put to the drive
        // control.
        ++asked;
        return m_status;
    }
    int asked = 0;

private:
    halvorn::daemon::api::status m_status;
};

// Runs IconOverlay on real temporary folders and compares their listings and the content of a file
// already there, so a file added, removed or rewritten shows up.
class TestIconOverlay : public QObject
{
    Q_OBJECT

    static QStringList entries(const QString &folder)
    {
        // Hidden and system entries have to be asked for, or a hidden icon file would go
        // unnoticed. Without the dot entries an untouched empty folder gives an empty list.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private slots:
    void foldersStayAsTheyAre_data()
    {
        QTest::addColumn<int>("encryption");
        QTest::addColumn<int>("status");
        // The number of questions from addOverlay and removeOverlay together: two for an encrypted
        // setting, none for a plain one.
        QTest::addColumn<int>("asked");
        QTest::newRow("plain setting") << 0 << int(halvorn::daemon::api::NoDaemon) << 0;
        QTest::newRow("encrypted, drive running") << 1 << int(halvorn::daemon::api::Running) << 2;
        QTest::newRow("encrypted, no drive") << 1 << int(halvorn::daemon::api::NoDaemon) << 2;
    }
    void foldersStayAsTheyAre()
    {
        QFETCH(int, encryption);
        QFETCH(int, status);
        QFETCH(int, asked);
        QTemporaryDir folder;
        // A desktop.ini that was there beforehand must survive adding as well as removing the
        // overlay.
        QFile foreign(folder.filePath(QStringLiteral("desktop.ini")));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("[.ShellClassInfo]\nIconResource=other.ico,0\n");
        // Closing writes the buffered text to disk before the overlay runs, and lets the same
        // object be reopened for reading below.
        foreign.close();

        SyncSetting setting(7);
        setting.setLocalDir(folder.path());
        setting.setEncryptionValue(encryption);
        FixedStatusManager manager{halvorn::daemon::api::status(status)};
        IconOverlay overlay(&manager);
        overlay.addOverlay(setting);
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("desktop.ini")});
        overlay.removeOverlay(setting);
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("desktop.ini")});
        QVERIFY(foreign.open(QIODevice::ReadOnly));
        QCOMPARE(foreign.readAll(), QByteArray("[.ShellClassInfo]\nIconResource=other.ico,0\n"));
        QCOMPARE(manager.asked, asked);
    }

    void anEmptyFolderGetsNoFile()
    {
        QTemporaryDir folder;
        FixedStatusManager manager{halvorn::daemon::api::Running};
        IconOverlay overlay(&manager);
        // Called directly, so neither a setting nor a drive status decides whether it writes.
        overlay.writeDesktopIni(folder.path());
        QVERIFY(entries(folder.path()).isEmpty());
        QVERIFY(overlay.parent() == nullptr);
    }
};

QTEST_GUILESS_MAIN(TestIconOverlay)
#include "tst_iconoverlay.moc"
