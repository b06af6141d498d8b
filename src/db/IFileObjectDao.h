#pragma once

#include "FsObject.h"

#include <QObject>

class SyncSetting;

// Looks up the last synchronised state of one object of a sync pair.
class IFileObjectDao : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A default-constructed object when the path has no row or it cannot be read.
    virtual FsObject loadObject(const QString &path, const SyncSetting &setting) = 0;
};
