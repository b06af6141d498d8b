// The copy of one file during a conversion: never over an existing file, and never reported done unless the
// target holds all of the source.
#include "FileCopy.h"

#include <QtTest>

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

private slots:
    void init()
    {
        for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files))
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

    void aMissingSourceOrTargetFolderFails()
    {
        QCOMPARE(FileCopy::copyNew(path("absent"), path("target")), FileCopy::Failed);
        write("source", "x");
        QCOMPARE(FileCopy::copyNew(path("source"), path("no folder/target")), FileCopy::Failed);
    }
};

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
