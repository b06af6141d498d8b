#include "RemoteFolderTree.h"

#include <QHash>
#include <QStandardItem>
#include <QStandardItemModel>

#include <utility>

void RemoteFolderTree::fill(QStandardItemModel *model, const QList<RemoteObjectRecord> &records)
{
    model->clear();
    model->setColumnCount(1);
    model->setHeaderData(0, Qt::Horizontal, QStringLiteral("Name"), Qt::EditRole);
    auto *root = new QStandardItem(QStringLiteral("/"));
    model->invisibleRootItem()->appendRow(root);

    // Each path is split once; the children of a folder are found by its components joined
    // again, which is one key per folder, so the tree is built in time linear in the records.
    QHash<QString, QList<Entry>> childrenByParent;
    for (const RemoteObjectRecord &record : records) {
        QStringList parts = RemoteObjectRecord::components(record.path);
        if (parts.isEmpty())
            continue;
        Entry entry{parts.last(), record.objectId, parts.join(QLatin1Char('/'))};
        parts.removeLast();
        childrenByParent[parts.join(QLatin1Char('/'))].append(std::move(entry));
    }

    // Depth first with an explicit stack, in the records' order, as the folders appear in the list.
    QList<std::pair<QStandardItem *, QString>> pending{{root, QString()}};
    while (!pending.isEmpty()) {
        const auto [parent, key] = pending.takeLast();
        const auto children = childrenByParent.constFind(key);
        if (children == childrenByParent.cend())
            continue;
        for (const Entry &child : *children) {
            auto *item = new QStandardItem(child.name);
            item->setData(child.objectId, objectIdRole);
            parent->appendRow(item);
            pending.append({item, child.key});
        }
    }
}
