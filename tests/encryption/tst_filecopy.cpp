// The copy of one file during a conversion: never over an existing file, and never reported done unless the
// target holds all of the source.
#include "FileCopy.h"
#include "platform/FolderEntries.h"

#include <QtTest>

#include <sys/stat.h>

class TestFileCopy : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    QString path(const QString &name) const { return m_folder.filePath(name); }

    void write(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    QByteArray read(const QString &name)
    {
        QFile file(path(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // A copy inside the test's folder that gives the target the times.
    FileCopy::Result copyWithTimes(const QByteArray &source, const QByteArray &target, const FileCopy::Times &times)
    {
        const FolderEntries::Descriptor folder(FolderEntries::openFolder(m_folder.path()));
        if (!folder.isOpen())
            return FileCopy::Result{};
        FileCopy::Buffer buffer;
        return FileCopy::copyNewAt(folder.get(), source, folder.get(), target, &times, buffer);
    }

private slots:
    void init()
    {
        for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(path(name));
    }

    void copiesLargeFilesWhole()
    {
        QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 7);
        write("source", content);
        QCOMPARE(FileCopy::copyNew(path("source"), path("target")), FileCopy::Copied);
        QCOMPARE(read("target"), content);
        write("empty", "");
        QCOMPARE(FileCopy::copyNew(path("empty"), path("empty copy")), FileCopy::Copied);
        QVERIFY(QFileInfo::exists(path("empty copy")));
    }

    void anExistingTargetIsKeptOnlyWhenItEqualsTheSource_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<int>("outcome");
        QTest::newRow("equal") << QByteArray("the content") << int(FileCopy::SameFileExists);
        QTest::newRow("short") << QByteArray("the") << int(FileCopy::Failed);
        QTest::newRow("same size, other content") << QByteArray("the CONTENT") << int(FileCopy::Failed);
        QTest::newRow("empty") << QByteArray() << int(FileCopy::Failed);
    }
    void anExistingTargetIsKeptOnlyWhenItEqualsTheSource()
    {
        QFETCH(QByteArray, existing);
        QFETCH(int, outcome);
        write("source", "the content");
        write("target", existing);
        QCOMPARE(int(FileCopy::copyNew(path("source"), path("target"))), outcome);
        // Never overwritten.
        QCOMPARE(read("target"), existing);
    }

    // A link put in place of the file to copy, or of the file it would be copied to, leads elsewhere: it is
    // neither read nor taken as the copy, and what it points to stays as it was.
    void aLinkInPlaceOfTheSourceOrTheTargetIsNotFollowed()
    {
        write("elsewhere", "the content");
        const QDateTime before(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QFile elsewhere(path("elsewhere"));
        QVERIFY(elsewhere.open(QIODevice::ReadWrite) &&
                elsewhere.setFileTime(before, QFileDevice::FileModificationTime));
        elsewhere.close();
        QVERIFY(QFile::link(path("elsewhere"), path("linked source")));
        QCOMPARE(FileCopy::copyNew(path("linked source"), path("target")), FileCopy::Failed);
        QVERIFY(!QFileInfo::exists(path("target")));

        write("source", "the content");
        QVERIFY(QFile::link(path("elsewhere"), path("linked target")));
        QCOMPARE(FileCopy::copyNew(path("source"), path("linked target")), FileCopy::Failed);
        // Nor does a copy that would give the kept file the source's times touch the file the link names.
        QCOMPARE(copyWithTimes("source", "linked target", FileCopy::Times{{1, 0}, {2, 0}}).outcome, FileCopy::Failed);
        QVERIFY(QFileInfo(path("linked target")).isSymLink());
        QCOMPARE(read("elsewhere"), QByteArray("the content"));
        QCOMPARE(QFileInfo(path("elsewhere")).lastModified().toUTC(), before);
    }

    // A copy takes its source's access and modification times as they are kept, to the nanosecond.
    void theTimesAreTakenOverToTheNanosecond()
    {
        write("source", "timed");
        const FileCopy::Result result =
            copyWithTimes("source", "copy", FileCopy::Times{{1600000000, 123456789}, {1700000000, 987654321}});
        QCOMPARE(result.outcome, FileCopy::Copied);
        QVERIFY(result.timesSet);
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(path("copy")).constData(), &status), 0);
        QCOMPARE(qint64(status.st_atim.tv_sec), qint64(1600000000));
        QCOMPARE(qint64(status.st_atim.tv_nsec), qint64(123456789));
        QCOMPARE(qint64(status.st_mtim.tv_sec), qint64(1700000000));
        QCOMPARE(qint64(status.st_mtim.tv_nsec), qint64(987654321));
        QCOMPARE(read("copy"), QByteArray("timed"));
    }

    void aMissingSourceOrTargetFolderFails()
    {
        QCOMPARE(FileCopy::copyNew(path("absent"), path("target")), FileCopy::Failed);
        write("source", "x");
        QCOMPARE(FileCopy::copyNew(path("source"), path("no folder/target")), FileCopy::Failed);
    }
};

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
