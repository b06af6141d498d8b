/*
 * Checks PrivateFile on a real temporary folder: new folders get mode 0700, new files 0600, files
 * that are already wider are narrowed, and a folder that was there before keeps its mode. The
 * umask is 022 for the whole run, so anything made by other means comes out readable for others
 * and the narrowing shows. The cases share one temporary folder that is not emptied between them,
 * so each works under names of its own.
 */
#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Masking with 07777 drops the file type and keeps the permission bits: 0100600 gives 0600. A
// failed stat gives -1, which equals no mode, so a missing file fails the comparison.
int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
} // namespace

// Account data must stay the owner's even when the process runs with the usual umask 022.
class TestPrivateFile : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    mode_t m_umask = 0;
    QString path(const char *name) const { return m_folder.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // umask() sets the new mask and returns the old one, which cleanupTestCase puts back.
        m_umask = ::umask(022);
    }

    void cleanupTestCase() { ::umask(m_umask); }

    void foldersCreatedHereAreTheOwnersOnly()
    {
        QVERIFY(QDir().mkpath(path("shared")));
        // Pins the starting mode, so the 0755 compared below does not depend on how mkpath made
        // the folder.
        QVERIFY(::chmod(QFile::encodeName(path("shared")).constData(), 0755) == 0);
        QVERIFY(PrivateFile::ensureFolder(path("shared/Halvorn/kelvara")));
        // Every missing level must be private, not just the last one.
        QCOMPARE(modeOf(path("shared/Halvorn")), 0700);
        QCOMPARE(modeOf(path("shared/Halvorn/kelvara")), 0700);
        // A folder that existed before belongs to the user's own arrangement.
        QCOMPARE(modeOf(path("shared")), 0755);
        QVERIFY(PrivateFile::ensureFolder(path("shared/Halvorn/kelvara")));
    }

    void newFileIsPrivate()
    {
        QVERIFY(PrivateFile::ensure(path("new/settings.conf")));
        QCOMPARE(modeOf(path("new/settings.conf")), 0600);
        QCOMPARE(modeOf(path("new")), 0700);
        QCOMPARE(QFileInfo(path("new/settings.conf")).size(), 0);
    }

    void widerFileIsNarrowedAndKeepsItsContent()
    {
        QFile file(path("wide.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[proxy]\npassword=secret\n");
        file.close();
        QVERIFY(::chmod(QFile::encodeName(path("wide.conf")).constData(), 0644) == 0);
        QVERIFY(PrivateFile::ensure(path("wide.conf")));
        QCOMPARE(modeOf(path("wide.conf")), 0600);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[proxy]\npassword=secret\n"));
    }

    void settingsWrittenLaterStayPrivate()
    {
        const QString file = path("config/Halvorn/kelvara.conf");
        // The file has to exist with 0600 before QSettings writes to it; the checks below then
        // show that saving keeps that mode.
        QVERIFY(PrivateFile::ensure(file));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("proxy/password"), QStringLiteral("secret"));
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(modeOf(path("config/Halvorn")), 0700);
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("proxy/password")).toString(),
                 QStringLiteral("secret"));
    }

    void openFileIsNarrowed()
    {
        // 0666 without the umask's 022 leaves 0644, so the descriptor starts out wider than
        // restrict() should leave it.
        const int fd = ::open(QFile::encodeName(path("open.log")).constData(), O_WRONLY | O_CREAT, 0666);
        QVERIFY(fd >= 0);
        QCOMPARE(modeOf(path("open.log")), 0644);
        QVERIFY(PrivateFile::restrict(fd));
        ::close(fd);
        QCOMPARE(modeOf(path("open.log")), 0600);
    }

    void folderThatCannotBeMadeFails()
    {
        // A plain file in the parent's place makes creation fail for every user, root included,
        // which a folder without write permission would not.
        QFile file(path("plain"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!PrivateFile::ensureFolder(path("plain/below")));
        QVERIFY(!PrivateFile::ensure(path("plain/below/file")));
    }
};

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "tst_privatefile.moc"
