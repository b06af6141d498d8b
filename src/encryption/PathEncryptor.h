#pragma once

#include <QStringList>

#include "SyncSetting.h"

// The file-name index (".iv_list") of an encrypted setting's hidden storage folder.
class PathEncryptor
{
public:
    explicit PathEncryptor(const SyncSetting &setting) : m_setting(setting) {}

    // Drops from the index the names that none of the paths uses. The index is not kept by this
    // client yet, so there is nothing to drop.
    void tryToCleanup(const QStringList &paths);

private:
    SyncSetting m_setting;
};
