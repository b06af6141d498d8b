#pragma once

class SyncSetting;

// The drive control as the sync setting store sees it: it stops the drive of a removed setting.
class ISettingDriveControl
{
public:
    virtual ~ISettingDriveControl() = default;

    virtual void removeSetting(const SyncSetting &setting) = 0;
};
