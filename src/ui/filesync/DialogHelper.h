#pragma once

#include <QString>

class QWidget;
class SyncSettingsDao;

// The local-folder pickers of the sync settings views and the one message that tells that a folder already
// belongs to a sync setting. Made on the stack for one pick.
class DialogHelper
{
public:
    explicit DialogHelper(SyncSettingsDao *syncSettingsDao) : m_syncSettingsDao(syncSettingsDao) {}

    // A chosen existing folder (made on request) that overlaps no stored sync setting, as a cleaned path;
    // empty when the user cancelled or was told why the folder cannot be used.
    QString pickValidFolder(QWidget *parent, const QString &caption);
    // The same without the existence test: the folder may not exist yet.
    QString pickValidDefaultFolder(QWidget *parent, const QString &caption);

    // True, after "Folder already used!", when the path overlaps a stored setting of any user of the device.
    bool refuseUsedFolder(QWidget *parent, const QString &path);
    // True, after telling the user so, when no files can be created in the folder, or in the folder above it
    // where it would be made: a sync into it would fail at every run.
    static bool refuseUnwritableFolder(QWidget *parent, const QString &path);
    // folderText is a message path (messagePath); safeName and accountName are shown as typed.
    static void showFolderAlreadyUsed(QWidget *parent, bool ownSetting, const QString &folderText,
                                      const QString &safeName, const QString &accountName);

    // A path for a Markdown message line: each piece of 40 characters escaped, then joined with "<br />", so a
    // name from the disk or the server shows as typed.
    static QString messagePath(const QString &path);
    // True when the folder holds files or folders (hidden and system entries aside).
    static bool hasVisibleEntries(const QString &path);

private:
    QString chooseFolder(QWidget *parent, const QString &caption, const char *context);

    SyncSettingsDao *m_syncSettingsDao;
};
