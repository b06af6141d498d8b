#pragma once

#include "ConversionTestSupport.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "SafeConverter.h"
#include "SyncSettingsDao.h"

// For the window's tests over the real drive daemon (MainWindowFixture::Drives::Daemons); the including test adds
// tests/encryption to its include folders.
namespace EncryptedFolderSupport {

// While logged in: the folder the test made (with its trailing "/") synchronised with the root of the private safe,
// then encrypted in place by the program's own conversion, its question answered with "Continue". The stored
// setting; an empty one when the folder was not added or the conversion did not end with it.
inline SyncSetting addEncryptedFolder(MainWindowFixture &fixture, const QString &localDir)
{
    const SyncSetting added = fixture.addSyncedFolder(localDir);
    if (!added.id())
        return SyncSetting();
    ConversionTestSupport::BoxPresser presser({MessageBoxDialog::StandardButton::Continue});
    const int converted =
        SafeConverter::startConversion(fixture.driveControl(), fixture.syncSettings(),
                                       fixture.syncSettings()->getSetting(added.id()), fixture.window());
    return converted == added.id() ? fixture.syncSettings()->getSetting(added.id()) : SyncSetting();
}

} // namespace EncryptedFolderSupport
