#pragma once

class SyncSetting;

// The folder icon of a synchronised local folder.
class IFolderIconOverlay
{
public:
    virtual ~IFolderIconOverlay() = default;

    virtual void addOverlay(const SyncSetting &setting) = 0;
    virtual void removeOverlay(const SyncSetting &setting) = 0;
};
