#include "SettingsSyncSettingView.h"

// PLACEHOLDER: the synchronised-folders view replaces this file.
SettingsSyncSettingView::SettingsSyncSettingView(MultiSyncher *, IFileSystemDriverManager *, const SyncSetting &,
                                                 QWidget *parent)
    : ISettingsSyncSettingView(parent)
{
}
