#include "RemoteFolderTree.h"

#include <QStandardItem>
#include <QStandardItemModel>

void RemoteFolderTree::fill(QStandardItemModel *model, const QList<RemoteObjectRecord> &records)
{
    model->clear();
    model->setColumnCount(1);
    model->setHeaderData(0, Qt::Horizontal, QStringLiteral("Name"), Qt::EditRole);
    auto *root = new QStandardItem(QStringLiteral("/"));
    model->invisibleRootItem()->appendRow(root);
    appendChildren(root, QString(), records);
}

int RemoteFolderTree::appendChildren(QStandardItem *parent, const QString &parentPath,
                                     const QList<RemoteObjectRecord> &candidates)
{
    int appended = 0;
    for (const RemoteObjectRecord &child : candidates) {
        if (!child.isDirectChildOf(parentPath))
            continue;
        auto *item = new QStandardItem(child.fileName());
        item->setData(child.objectId, objectIdRole);
        parent->appendRow(item);
        ++appended;
        QList<RemoteObjectRecord> below;
        for (const RemoteObjectRecord &candidate : candidates) {
            if (candidate.isUnder(child.path))
                below.append(candidate);
        }
        appended += appendChildren(item, child.path, below);
    }
    return appended;
}
