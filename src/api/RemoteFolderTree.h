#pragma once

#include <QList>
#include <QString>

#include "RemoteObjectRecord.h"

class QStandardItem;
class QStandardItemModel;

// Builds the tree of a safe's objects for the folder pickers: one "/" item for the root, below it
// each object under its parent folder, with the object id under Qt::UserRole + 1. An object whose
// parent folder is not among the records does not appear.
class RemoteFolderTree
{
public:
    static constexpr int objectIdRole = 257;

    static void fill(QStandardItemModel *model, const QList<RemoteObjectRecord> &records);

private:
    struct Entry
    {
        QString name;
        QString objectId;
        QString key; // the components of the path, joined by "/"
    };
};
