#pragma once

#include "SyncSetting.h"

#include <QObject>

class IFileSystemDriverManager;

// Gives synchronised folders the program's folder icon. The icon travels as a "desktop.ini" in the folder,
// which only the Windows shell reads: on this platform no file manager would show it and the sync would
// upload it, so the folders are left untouched.
class IconOverlay : public QObject
{
    Q_OBJECT

public:
    explicit IconOverlay(IFileSystemDriverManager *manager);

    void removeOverlay(const SyncSetting &setting);
    // The file work behind adding and removing; nothing is written here.
    void writeDesktopIni(const QString &folder);
    void removeDesktopIni(const QString &folder);

public slots:
    void addOverlay(SyncSetting setting);

private:
    // The folder of an encrypted setting is the mount point of its drive and exists only while it runs.
    bool folderIsReachable(const SyncSetting &setting) const;

    IFileSystemDriverManager *m_manager;
};
