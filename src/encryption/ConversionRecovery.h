#pragma once

#include "ConversionJournal.h"
#include "SyncSetting.h"

#include <QList>

class ISyncSettingsDao;

// At start, before any drive daemon runs: finishes or undoes every conversion of a safe's local copy
// that an earlier run left cut short, going by its record and by the encryption kind the database
// holds, which changes in one step between the copy and the removal of the old copy. Before that step
// the conversion is undone, after it finished. Whatever does not look exactly like a conversion cut
// short is left as it is: the record stays, the sync keeps off the setting, and a notice names the
// folders.
class ConversionRecovery
{
public:
    explicit ConversionRecovery(ISyncSettingsDao *syncSettingsDao);

    // The settings still held back afterwards.
    QList<int> resumeInterrupted();

private:
    enum class Outcome { Resolved, HeldBack };
    enum class FolderState { Missing, Empty, Holding };

    Outcome resume(const ConversionJournal::Entry &entry);
    Outcome undoEncryption(const ConversionJournal::Entry &entry, const SyncSetting &stored);
    Outcome finishEncryption(const ConversionJournal::Entry &entry);
    Outcome undoDecryption(const ConversionJournal::Entry &entry);
    Outcome finishDecryption(const ConversionJournal::Entry &entry, const SyncSetting &stored);
    // The plain files in the temporary folder take the local folder's place; the database follows.
    Outcome putPlainFilesBack(const ConversionJournal::Entry &entry, const SyncSetting &stored);
    void pointDatabaseAt(const SyncSetting &stored, const QString &folder);
    void showHeldBack(const SyncSetting &stored, const ConversionJournal::Entry &entry);

    // Unreadable counts as holding something: it may be a mount that is still there.
    static FolderState folderState(const QString &folder);

    ISyncSettingsDao *m_syncSettingsDao;
};
