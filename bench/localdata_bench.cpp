// The removal of a user's local copies during a reset, beside `rm -rf` of the same tree in the same run:
// a tree of 1,000 folders holding 100 small files each, made afresh before every removal. Once removed whole, as
// the storage folder of an encrypted copy is, and once as a synced folder whose every file the service holds,
// each compared with its stored size, time and checksum before it goes.
// localdata_bench [folder] [repetitions]   (the folder defaults to the system's temporary folder)
#include "LocalDataRemover.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int folders = 1000;
constexpr int filesPerFolder = 100;

bool makeTree(const QString &root)
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("%1/d%2/e%3").arg(root).arg(f / 50).arg(f);
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < filesPerFolder; ++i) {
            const QByteArray path = QFile::encodeName(QStringLiteral("%1/file-%2.txt").arg(folder).arg(i));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::write(fd, "x", 1) != 1)
                return false;
            ::close(fd);
        }
    }
    ::sync();
    return true;
}

// Every file of the tree as a sync stores it, by its path relative to the tree.
QHash<QString, FsObject> storedObjects(const QString &root)
{
    const QString checksum = QStringLiteral("sha256:") +
                             QString::fromLatin1(QCryptographicHash::hash("x", QCryptographicHash::Sha256).toHex());
    QHash<QString, FsObject> stored;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        const QDateTime mtime = QFileInfo(path).lastModified();
        stored.insert(relative, FsObject(QStringLiteral("O"), relative, 1, mtime, mtime, QString(), FsObject::typeFile,
                                         checksum, QString()));
    }
    return stored;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int repetitions = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir work(base + QStringLiteral("/localdata-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    std::vector<double> ours, held, reference;
    for (int round = 0; round < repetitions; ++round) {
        const QString tree = work.filePath(QStringLiteral("tree"));
        QElapsedTimer timer;

        if (!makeTree(tree))
            return 1;
        timer.start();
        LocalDataRemover::removeCopies({LocalCopy{tree, true, {}}});
        ours.push_back(timer.nsecsElapsed() / 1e6);
        if (QFileInfo::exists(tree)) {
            std::fprintf(stderr, "the removal left the tree behind\n");
            return 1;
        }

        if (!makeTree(tree))
            return 1;
        const LocalCopy synced{tree, false, storedObjects(tree)};
        timer.start();
        const QStringList kept = LocalDataRemover::removeCopies({synced});
        held.push_back(timer.nsecsElapsed() / 1e6);
        if (!kept.isEmpty() || QFileInfo::exists(tree)) {
            std::fprintf(stderr, "the removal of the held files left the tree behind\n");
            return 1;
        }

        if (!makeTree(tree))
            return 1;
        timer.start();
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), tree});
        reference.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double oursMs = median(ours);
    const double heldMs = median(held);
    const double rmMs = median(reference);
    std::printf("removeLocalData, %d files in %d folders (median of %d): %.0f ms; rm -rf: %.0f ms; ratio %.2f "
                "(target <= 1.5)\n",
                folders * filesPerFolder, folders, repetitions, oursMs, rmMs, oursMs / rmMs);
    std::printf("removeLocalData of the same tree as a synced folder, each file checked against its stored state: "
                "%.0f ms; ratio to rm -rf %.2f\n",
                heldMs, heldMs / rmMs);
    return 0;
}
