#pragma once

#include <QPointer>
#include <QStringList>

class QObject;
class SyncSetting;

// Where a view switches the local encryption of a safe: the main window, which runs the conversion with its
// progress box and knows which applications hold files of a safe.
class ISafeConversionHost
{
public:
    virtual ~ISafeConversionHost() = default;

    // Encrypts a setting that is not encrypted and decrypts one that is; events are processed until it ends.
    // 0 converted, 1 failed or refused, 2 the requesting object is gone by now.
    virtual int convertSafe(QPointer<QObject> requester, SyncSetting setting) = 0;
    // The names of the applications that hold files in the setting's folder.
    virtual QStringList getAppsWithOpenFiles(const SyncSetting &setting) = 0;
};
