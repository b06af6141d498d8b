#include "ConversionRecovery.h"

#include "ISyncSettingsDao.h"
#include "MessageBoxDialog.h"
#include "SafeConverter.h"
#include "StringUtil.h"
#include "platform/FolderEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {
constexpr int noticeLineLength = 40;
} // namespace

ConversionRecovery::ConversionRecovery(ISyncSettingsDao *syncSettingsDao) : m_syncSettingsDao(syncSettingsDao) {}

QList<int> ConversionRecovery::resumeInterrupted()
{
    QList<int> heldBack;
    for (const int settingId : ConversionJournal::pendingSettingIds()) {
        const std::optional<ConversionJournal::Entry> entry = ConversionJournal::read(settingId);
        if (!entry) {
            qCritical("ConversionRecovery: the record of the conversion of setting %d cannot be read", settingId);
            ConversionJournal::Entry unknown;
            unknown.settingId = settingId;
            showHeldBack(m_syncSettingsDao->getSetting(settingId), unknown);
            heldBack << settingId;
            continue;
        }
        if (resume(*entry) == Outcome::Resolved)
            ConversionJournal::remove(settingId);
        else
            heldBack << settingId;
    }
    return heldBack;
}

ConversionRecovery::Outcome ConversionRecovery::resume(const ConversionJournal::Entry &entry)
{
    const SyncSetting stored = m_syncSettingsDao->getSetting(entry.settingId);
    if (stored.isNew()) {
        // The setting is gone; its folders are left as they are.
        qWarning("ConversionRecovery: setting %d of an interrupted %s no longer exists", entry.settingId,
                 qUtf8Printable(ConversionJournal::directionName(entry.direction)));
        return Outcome::Resolved;
    }
    qInfo("ConversionRecovery: resuming the interrupted %s of setting %d, stored kind %d",
          qUtf8Printable(ConversionJournal::directionName(entry.direction)), entry.settingId, stored.encryption());
    qDebug("ConversionRecovery: local '%s' temporary '%s' storage '%s'", qUtf8Printable(entry.localFolder),
           qUtf8Printable(entry.temporaryFolder), qUtf8Printable(entry.storageFolder));
    Outcome outcome;
    if (entry.direction == ConversionJournal::Direction::Encryption)
        outcome = stored.isEncrypted() ? finishEncryption(entry) : undoEncryption(entry, stored);
    else
        outcome = stored.isEncrypted() ? undoDecryption(entry) : finishDecryption(entry, stored);
    if (outcome == Outcome::HeldBack)
        showHeldBack(stored, entry);
    return outcome;
}

ConversionRecovery::Outcome ConversionRecovery::undoEncryption(const ConversionJournal::Entry &entry,
                                                               const SyncSetting &stored)
{
    // Not moved aside yet: the plain files never left the local folder.
    if (folderState(entry.temporaryFolder) == FolderState::Missing)
        return Outcome::Resolved;
    if (folderState(entry.localFolder) == FolderState::Holding) {
        // A move aside by copying was cut short, or the folder was used meanwhile.
        qWarning("ConversionRecovery: both the local and the temporary folder hold files");
        return Outcome::HeldBack;
    }
    // The drive's copy of them is not used by anything: the database never took the new kind.
    if (!SafeConverter::removeFolder(entry.storageFolder))
        qWarning("ConversionRecovery: the storage folder of an undone encryption could not be removed");
    return putPlainFilesBack(entry, stored);
}

ConversionRecovery::Outcome ConversionRecovery::finishEncryption(const ConversionJournal::Entry &entry)
{
    // The drive holds a complete copy (the database takes the new kind only after it was counted):
    // the plain one goes, as the conversion would have removed it.
    if (folderState(entry.temporaryFolder) == FolderState::Missing)
        return Outcome::Resolved;
    if (SafeConverter::removeFolder(entry.temporaryFolder))
        return Outcome::Resolved;
    qWarning("ConversionRecovery: the plain copy of a finished encryption could not be removed");
    return Outcome::HeldBack;
}

ConversionRecovery::Outcome ConversionRecovery::undoDecryption(const ConversionJournal::Entry &entry)
{
    // The drive still holds everything; the plain copy made so far goes.
    if (folderState(entry.temporaryFolder) == FolderState::Missing ||
        SafeConverter::removeFolder(entry.temporaryFolder))
        return Outcome::Resolved;
    qWarning("ConversionRecovery: the partial plain copy of an undone decryption could not be removed");
    return Outcome::HeldBack;
}

ConversionRecovery::Outcome ConversionRecovery::finishDecryption(const ConversionJournal::Entry &entry,
                                                                 const SyncSetting &stored)
{
    // The plain copy was counted and on the disk before the database took the plain kind: the
    // encrypted one goes, as the daemon's end would have removed it.
    if (!SafeConverter::removeFolder(entry.storageFolder)) {
        qWarning("ConversionRecovery: the storage folder of a finished decryption could not be removed");
        return Outcome::HeldBack;
    }
    if (folderState(entry.temporaryFolder) == FolderState::Missing) {
        // Already moved into place.
        if (SafeConverter::withoutTrailingSlash(stored.localDir()) !=
                SafeConverter::withoutTrailingSlash(entry.localFolder) &&
            folderState(entry.localFolder) == FolderState::Holding)
            pointDatabaseAt(stored, entry.localFolder);
        return Outcome::Resolved;
    }
    return putPlainFilesBack(entry, stored);
}

ConversionRecovery::Outcome ConversionRecovery::putPlainFilesBack(const ConversionJournal::Entry &entry,
                                                                  const SyncSetting &stored)
{
    const QString local = SafeConverter::withoutTrailingSlash(entry.localFolder);
    switch (folderState(local)) {
    case FolderState::Holding:
        // Files in both places: nobody can tell here which are the user's.
        qWarning("ConversionRecovery: both the local and the temporary folder hold files");
        return Outcome::HeldBack;
    case FolderState::Empty:
        // The mount point the daemon left.
        if (!QDir().rmdir(local)) {
            qWarning("ConversionRecovery: the empty local folder could not be removed");
            pointDatabaseAt(stored, entry.temporaryFolder);
            return Outcome::Resolved;
        }
        break;
    case FolderState::Missing:
        break;
    }
    if (!QDir().rename(SafeConverter::withoutTrailingSlash(entry.temporaryFolder), local)) {
        // As the converter's own recovery does: the setting follows the files.
        qWarning("ConversionRecovery: the temporary folder could not take the local folder's place");
        pointDatabaseAt(stored, entry.temporaryFolder);
        return Outcome::Resolved;
    }
    if (SafeConverter::withoutTrailingSlash(stored.localDir()) != local)
        pointDatabaseAt(stored, entry.localFolder);
    return Outcome::Resolved;
}

void ConversionRecovery::pointDatabaseAt(const SyncSetting &stored, const QString &folder)
{
    if (!m_syncSettingsDao->updateLocalDir(stored, folder))
        qCritical("ConversionRecovery: updateLocalDir failed, possible location mismatch with the DB");
}

void ConversionRecovery::showHeldBack(const SyncSetting &stored, const ConversionJournal::Entry &entry)
{
    const QString header =
        QCoreApplication::translate("SafeConverter", "The change of local encryption was interrupted");
    QStringList lines{QCoreApplication::translate(
        "SafeConverter", "The change of local encryption of the safe %1 was interrupted and could not be completed. "
                         "The safe is not synchronized until it has been.")};
    if (!entry.localFolder.isEmpty())
        lines << QCoreApplication::translate(
            "SafeConverter", "Its files are in the folders %2 and %3. Once only one of them holds files, the "
                             "next start completes the change.");
    // The lines are Markdown: the name and the paths show as they are written.
    lines = StringUtil::fillArguments(lines, {StringUtil::escapeMarkdown(stored.safeName()),
                                              StringUtil::escapeMarkdown(entry.localFolder),
                                              StringUtil::escapeMarkdown(entry.temporaryFolder)});
    MessageBoxDialog::warning(nullptr, QString(), header, lines, MessageBoxDialog::StandardButton::Ok, true,
                              noticeLineLength);
}

ConversionRecovery::FolderState ConversionRecovery::folderState(const QString &folder)
{
    const QString path = SafeConverter::withoutTrailingSlash(folder);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return FolderState::Missing;
    if (info.isSymLink() || !info.isDir())
        return FolderState::Holding;
    try {
        return FolderEntries::list(path).isEmpty() ? FolderState::Empty : FolderState::Holding;
    } catch (const std::runtime_error &) {
        return FolderState::Holding;
    }
}
