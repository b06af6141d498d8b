#pragma once

#include "IFolderIconOverlay.h"
#include "IconOverlay.h"

// The folder icons as the sync-setting store and the safe conversion reach them.
class FolderIconOverlay : public IFolderIconOverlay
{
public:
    explicit FolderIconOverlay(IconOverlay *overlay) : m_overlay(overlay) {}

    void addOverlay(const SyncSetting &setting) override { m_overlay->addOverlay(setting); }
    void removeOverlay(const SyncSetting &setting) override { m_overlay->removeOverlay(setting); }

private:
    IconOverlay *m_overlay;
};
