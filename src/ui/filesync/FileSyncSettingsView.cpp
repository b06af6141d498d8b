#include "FileSyncSettingsView.h"

// PLACEHOLDER: the synchronised-folders view replaces this file.
FileSyncSettingsView::FileSyncSettingsView(MainWindow *, MultiSyncher *, SyncSettingsDao *, FileSafeDao *,
                                           Factory<ISettingsSyncSettingView, const SyncSetting &> rowFactory,
                                           bool encryptionEnabled, QWidget *parent)
    : IFileSyncSettingsView(parent), m_rowFactory(std::move(rowFactory)), m_encryptionEnabled(encryptionEnabled)
{
}
