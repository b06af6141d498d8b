/*
 * Answers a request for sync settings with a warning; of the constructor's arguments only the
 * parent is used.
 */
#include "WizardStorageLocation.h"

#include <QDebug>

WizardStorageLocation::WizardStorageLocation(DirUtil *, int, SyncSettingsDao *, QWidget *parent) : QFrame(parent)
{
}

void WizardStorageLocation::createSyncSettings(bool autoSync)
{
    // The count is 0 until setFileSafes() hands over a list.
    qWarning() << "WizardStorageLocation::createSyncSettings: no storage-location view, nothing created; safes:"
               << m_safes.size() << "auto sync:" << autoSync;
}
