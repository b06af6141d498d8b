// Builds the folder picker's tree of a large safe and prints its time beside a plain sort of the same
// paths, measured in the same run; the ratio is the figure: folder_tree_bench [--folders N]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QStringList>
#include <QTextStream>

#include <functional>

#include "FilesafeObjectsTO.h"

namespace {

// A safe of about ten folders per level, named as users do: "Folder 3/Folder 7/Folder 1".
QList<RemoteObjectRecord> folders(int count)
{
    QList<RemoteObjectRecord> records;
    records.reserve(count);
    QStringList paths{QString()};
    for (int next = 0; records.size() < count; ++next) {
        const QString parent = paths.at(next);
        for (int i = 0; i < 10 && records.size() < count; ++i) {
            RemoteObjectRecord record;
            record.path = parent + QStringLiteral("/Folder %1").arg(i);
            record.objectId = QString::number(records.size() + 1);
            record.type = QStringLiteral("d");
            records.append(record);
            paths.append(record.path);
        }
    }
    return records;
}

qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("folders"), QStringLiteral("Number of folders."), QStringLiteral("N"),
                      QStringLiteral("100000")});
    parser.addHelpOption();
    parser.process(app);
    const int count = parser.value(QStringLiteral("folders")).toInt();

    FilesafeObjectsTO list;
    list.objects = folders(count);
    QStringList paths;
    for (const RemoteObjectRecord &record : list.objects)
        paths.append(record.path);

    QStandardItemModel model;
    const qint64 treeNs = timed([&]() { list.toItemModel(&model, QStringLiteral("d")); });
    const qint64 sortNs = timed([&]() { paths.sort(); });

    int items = 0;
    QList<QStandardItem *> pending{model.item(0)};
    while (!pending.isEmpty()) {
        QStandardItem *item = pending.takeLast();
        ++items;
        for (int row = 0; row < item->rowCount(); ++row)
            pending.append(item->child(row));
    }

    QTextStream out(stdout);
    out << "folders: " << count << ", tree items below \"/\": " << items - 1 << "\n";
    out << "folder tree: " << treeNs / 1e6 << " ms\n";
    out << "plain sort of the same paths: " << sortNs / 1e6 << " ms\n";
    out << "ratio tree / sort: " << double(treeNs) / double(qMax<qint64>(1, sortNs)) << "\n";
    return items - 1 == count ? 0 : 1;
}
