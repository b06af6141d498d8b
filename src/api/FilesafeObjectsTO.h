#pragma once

#include <QStringList>

#include <QJsonObject>
#include <QList>
#include <QString>

#include "RemoteObjectRecord.h"

class QStandardItemModel;

// The objects of a file safe (or the one object a folder creation or an upload made), in the
// order of the answer.
class FilesafeObjectsTO
{
public:
    FilesafeObjectsTO() = default;

    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    qint64 count() const { return objects.size(); }
    int countOfType(const QString &type) const;
    // The folder tree below a "/" item; an empty filter takes every record.
    void toItemModel(QStandardItemModel *model, const QString &typeFilter) const;

    QList<RemoteObjectRecord> objects;
    // Paths of the records left out because they could reach outside the safe's folder on disk.
    QStringList uncleanPaths;

private:
    QString m_errorString;
};
