// The listing of an open folder: every entry but "." and "..", from the first one each time the same
// descriptor is listed again, and a clear refusal for a descriptor that is not a folder's.
#include "FolderListing.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QSet<QByteArray> namesOf(int folderFd, int *error = nullptr)
{
    QSet<QByteArray> names;
    FolderListing listing(folderFd);
    if (!listing.isOpen())
        return names;
    while (const dirent *entry = listing.next())
        names.insert(QByteArray(entry->d_name));
    if (error)
        *error = listing.error();
    return names;
}
} // namespace

class TestFolderListing : public QObject
{
    Q_OBJECT
private slots:
    void listsEveryEntryEachTimeTheDescriptorIsListed()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QSet<QByteArray> expected{"a.txt", "b.txt", "sub", ".hidden"};
        for (const QByteArray &name : expected) {
            if (name == "sub") {
                QVERIFY(::mkdir(QFile::encodeName(base.filePath(QString::fromLatin1(name))).constData(), 0700) == 0);
                continue;
            }
            QFile file(base.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const int folderFd = ::open(QFile::encodeName(base.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folderFd >= 0);
        int error = -1;
        QCOMPARE(namesOf(folderFd, &error), expected);
        QCOMPARE(error, 0);
        // The copies share the reading position, which the first listing left at the end.
        QCOMPARE(namesOf(folderFd), expected);
        ::close(folderFd);
    }

    void refusesADescriptorThatIsNoFolder()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QFile file(base.filePath(QStringLiteral("plain")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const int fileFd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fileFd >= 0);
        FolderListing listing(fileFd);
        QVERIFY(!listing.isOpen());
        QCOMPARE(errno, ENOTDIR);
        // The caller's descriptor stays open.
        QVERIFY(::fcntl(fileFd, F_GETFD) >= 0);
        ::close(fileFd);
    }
};

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
