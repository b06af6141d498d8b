// The copies of a conversion on the queue's threads: every file queued comes back once with its outcome,
// a failed one among the others as well, and a queue given up ends with whole copies.
#include "FileCopyQueue.h"

#include <QtTest>

#include <memory>
#include <set>

// Queues up to forty small files for copying and checks the results both from takeDone and on
// disk. Before each test, init rebuilds the source and target folders and opens them as the
// descriptors that the jobs carry. The index i ties a file's name, content, modification time and
// reported size together, so a result can be traced back to its file. Two tests take results until
// nothing is pending before they look at the target; the last one destroys the queue early and
// checks what is there.
class TestFileCopyQueue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_source;
    QString m_target;
    FileCopyQueue::Folder m_sourceFd;
    FileCopyQueue::Folder m_targetFd;

    // Length and letter both depend on the index, so a copy that is cut short or lands under
    // another name compares unequal: file 27 is 1999 times 'b'.
    static QByteArray contentOf(int i) { return QByteArray(1000 + 37 * i, char('a' + i % 26)); }
    static QByteArray nameOf(int i) { return QByteArray("file ") + QByteArray::number(i); }

    FileCopyQueue::Job job(int i) const
    {
        // The index also goes in as the size, although file 7 really has 1259 bytes. It comes back
        // in Done::size, which the tests use to tell the jobs apart.
        return FileCopyQueue::Job{m_sourceFd, m_targetFd, nameOf(i), FileCopy::Times{{1, 0}, {i, 0}}, i};
    }

private slots:
    void init()
    {
        m_source = m_folder.filePath(QStringLiteral("source"));
        m_target = m_folder.filePath(QStringLiteral("target"));
        QDir(m_source).removeRecursively();
        QDir(m_target).removeRecursively();
        QVERIFY(QDir().mkpath(m_source) && QDir().mkpath(m_target));
        for (int i = 0; i < 40; ++i) {
            QFile file(m_source + "/" + QString::fromLatin1(nameOf(i)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contentOf(i)) == contentOf(i).size());
        }
        // Opened after the folders are made anew, because a descriptor from the previous test
        // would still refer to the removed folder.
        m_sourceFd = std::make_shared<const FolderEntries::Descriptor>(FolderEntries::openFolder(m_source));
        m_targetFd = std::make_shared<const FolderEntries::Descriptor>(FolderEntries::openFolder(m_target));
        QVERIFY(m_sourceFd->isOpen() && m_targetFd->isOpen());
    }

    void everyFileComesBackOnce()
    {
        FileCopyQueue queue(3);
        // A multiset keeps duplicates, so a file handed back twice makes the final comparison
        // fail.
        std::multiset<qint64> sizes;
        for (int i = 0; i < 40; ++i) {
            // Taken as they come while more are queued, as the converter does.
            while (queue.pending() >= queue.pendingLimit()) {
                for (const FileCopyQueue::Done &done : queue.takeDone(true)) {
                    QCOMPARE(done.result.outcome, FileCopy::Copied);
                    sizes.insert(done.size);
                }
            }
            queue.add(job(i));
        }
        while (queue.pending() > 0) {
            for (const FileCopyQueue::Done &done : queue.takeDone(true)) {
                QCOMPARE(done.result.outcome, FileCopy::Copied);
                sizes.insert(done.size);
            }
        }
        // With nothing pending, a further call has to return, and with an empty list.
        QCOMPARE(queue.takeDone(true).size(), std::size_t(0));
        std::multiset<qint64> expected;
        for (int i = 0; i < 40; ++i)
            expected.insert(i);
        QVERIFY(sizes == expected);
        for (int i = 0; i < 40; ++i) {
            QFile copy(m_target + "/" + QString::fromLatin1(nameOf(i)));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), contentOf(i));
            QCOMPARE(QFileInfo(copy).lastModified().toSecsSinceEpoch(), qint64(i));
        }
    }

    void aFailedCopyComesBackBesideTheOthers()
    {
        // Job 7 is still queued below, but its source is gone, so its copy fails.
        QVERIFY(QFile::remove(m_source + "/" + QString::fromLatin1(nameOf(7))));
        FileCopyQueue queue(3);
        for (int i = 0; i < 10; ++i)
            queue.add(job(i));
        int failed = 0;
        int copied = 0;
        while (queue.pending() > 0) {
            for (const FileCopyQueue::Done &done : queue.takeDone(true)) {
                if (done.result.outcome == FileCopy::Failed) {
                    QCOMPARE(done.size, qint64(7));
                    ++failed;
                } else {
                    QCOMPARE(done.result.outcome, FileCopy::Copied);
                    ++copied;
                }
            }
        }
        QCOMPARE(failed, 1);
        QCOMPARE(copied, 9);
        QVERIFY(!QFileInfo::exists(m_target + "/" + QString::fromLatin1(nameOf(7))));
    }

    // Given up with copies still queued, the queue ends once the copies it started are done: each copy it
    // made is whole, none is left half written.
    void aQueueGivenUpEndsWithWholeCopies()
    {
        {
            FileCopyQueue queue(1);
            for (int i = 0; i < 40; ++i)
                queue.add(job(i));
            // Taking one result before the scope ends ensures that at least one copy was made; the
            // queue is then destroyed before the target is read.
            QVERIFY(!queue.takeDone(true).empty());
        }
        int made = 0;
        for (int i = 0; i < 40; ++i) {
            QFile copy(m_target + "/" + QString::fromLatin1(nameOf(i)));
            // An absent target is a valid outcome for a job that was still waiting.
            if (!copy.exists())
                continue;
            ++made;
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), contentOf(i));
        }
        QVERIFY(made >= 1);
    }
};

QTEST_GUILESS_MAIN(TestFileCopyQueue)
#include "tst_filecopyqueue.moc"
