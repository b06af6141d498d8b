/*
 * Asks the user for a local folder and turns it down, with a message, when it cannot serve for a
 * sync. Both pickers run the same chain: the folder prompt, the check against stored settings,
 * then the write check. The first step that fails ends the pick with an empty string, so callers
 * need to test only for that. One picker goes on to create a missing folder. The only state is the
 * DAO pointer, which is used but never deleted here.
 */
#include "DialogHelper.h"

#include "DirUtil.h"
#include "DravoSession.h"
#include "FolderPrompts.h"
#include "MessageBoxDialog.h"
#include "StringUtil.h"
#include "SyncSettingsDao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// Counted before escaping: a path of 100 characters is shown as pieces of 40, 40 and 20.
constexpr int messageLineWidth = 40;

// Empty without a session, so a null session is never dereferenced while a message is being built.
QString loggedInAccountName()
{
    DravoSession *session = DravoSession::instance();
    return session ? session->userAccountName() : QString();
}
} // namespace

QString DialogHelper::messagePath(const QString &path)
{
    return StringUtil::escapeMarkdownInPieces(path, messageLineWidth);
}

bool DialogHelper::hasVisibleEntries(const QString &path)
{
    // A folder that is missing or cannot be read also gives an empty list, so false does not prove
    // that the folder exists. Unsorted saves the sorting, as only emptiness counts.
    return !QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted).isEmpty();
}

// Cancelling (no value), an empty list and an empty first entry all come back as an empty string.
// Every entry is logged, but only the first is used. The context is just the caller's name for the
// log.
QString DialogHelper::chooseFolder(QWidget *parent, const QString &caption, const char *context)
{
    const std::optional<QStringList> chosen = FolderPrompts::chooseFolders(parent, caption);
    if (!chosen) {
        qInfo("DialogHelper::%s: select local folder canceled", context);
        return QString();
    }
    for (const QString &entry : *chosen)
        qInfo("DialogHelper::%s: selected dir: '%s'", context, entry.toLocal8Bit().constData());
    if (chosen->isEmpty()) {
        qInfo("DialogHelper::%s: no destination selected", context);
        return QString();
    }
    if (chosen->first().isEmpty())
        return QString();
    // Gives the later checks one spelling of the path: "/data/x/../sync/" becomes "/data/sync".
    // Symbolic links are not resolved.
    return QDir::cleanPath(chosen->first());
}

bool DialogHelper::refuseUsedFolder(QWidget *parent, const QString &path)
{
    // Without a DAO the list stays empty and no folder counts as used.
    const QList<SyncSetting> used =
        m_syncSettingsDao ? m_syncSettingsDao->getListByLocalPath(path) : QList<SyncSetting>();
    if (used.isEmpty())
        return false;
    // Several settings may overlap the path; the message names just the first.
    const SyncSetting &first = used.first();
    showFolderAlreadyUsed(parent, loggedInAccountName() == first.accountName(), messagePath(path),
                          first.displaySafeName(), first.accountName());
    return true;
}

bool DialogHelper::refuseUnwritableFolder(QWidget *parent, const QString &path)
{
    if (!DirUtil::isUnwritableFolder(path))
        return false;
    qInfo("DialogHelper::refuseUnwritableFolder: no files can be created in the chosen folder");
    qDebug("DialogHelper::refuseUnwritableFolder: '%s'", path.toLocal8Bit().constData());
    MessageBoxDialog::warning(
        parent, QCoreApplication::translate("QObject", "Folder not writable"), QString(),
        {QCoreApplication::translate("QObject",
                                     "No files can be created in the selected folder:<br /><br />%1<br /><br />"
                                     "Please choose a folder you can write to.")
             .arg(messagePath(path))},
        MessageBoxDialog::StandardButton::Ok);
    return true;
}

QString DialogHelper::pickValidFolder(QWidget *parent, const QString &caption)
{
    const QString path = chooseFolder(parent, caption, "pickValidFolder");
    // The order matters: an empty path must stop before the checks, and the short circuit shows at
    // most one refusal box. Both checks run before anything is created, so a refused path leaves
    // no new folder behind.
    if (path.isEmpty() || refuseUsedFolder(parent, path) || refuseUnwritableFolder(parent, path))
        return QString();
    if (!QFileInfo(path).isDir()) {
        const int answer = MessageBoxDialog::information(
            parent, QCoreApplication::translate("QObject", "Info"), QString(),
            {QCoreApplication::translate("QObject",
                                         "The local folder does not exist:<br /><br />%1<br /><br />Create it?")
                 .arg(messagePath(path))},
            MessageBoxDialog::StandardButton::Yes | MessageBoxDialog::StandardButton::No);
        // Only 0 leads on to creating the folder; any other answer ends the pick.
        if (answer != 0)
            return QString();
        // mkpath also makes missing parents: for "/data/a/b" with only "/data" present it creates
        // both a and b. It fails when a plain file has that name.
        if (!QDir(path).mkpath(QStringLiteral("."))) {
            MessageBoxDialog::information(parent, QCoreApplication::translate("QObject", "Info"), QString(),
                                          {QCoreApplication::translate("QObject", "Cannot create folder:<br /><br />%1")
                                               .arg(StringUtil::escapeMarkdown(path))},
                                          MessageBoxDialog::StandardButton::Ok);
            return QString();
        }
    }
    return path;
}

QString DialogHelper::pickValidDefaultFolder(QWidget *parent, const QString &caption)
{
    const QString path = chooseFolder(parent, caption, "pickValidDefaultFolder");
    if (path.isEmpty() || refuseUsedFolder(parent, path) || refuseUnwritableFolder(parent, path))
        return QString();
    // Nothing is created on disk here, so the caller must be ready for a path that does not exist
    // yet.
    return path;
}

// The folder text goes in as it is, because escaping it again would spoil its line breaks; the two
// names are escaped here.
void DialogHelper::showFolderAlreadyUsed(QWidget *parent, bool ownSetting, const QString &folderText,
                                         const QString &safeName, const QString &accountName)
{
    QString text;
    if (ownSetting) {
        // The source text is also the lookup key for translations, so any edit to it loses the
        // translated version. Passing all values in one arg call keeps a folder named "a%2b"
        // intact; chained calls would put the safe name into it.
        text = QCoreApplication::translate(
                   "QObject", "The local folder<br />\"%1\"  \n  \n- is already synchronized  \n- or contains a folder "
                              "which is synchronized  \n- or is within a folder which is synchronized  \n  \nwith the "
                              "file safe **\"%2\"** used by **yourself**.<br /><br />Please choose a different folder.")
                   .arg(folderText, StringUtil::escapeMarkdown(safeName));
    } else {
        text = QCoreApplication::translate(
                   "QObject",
                   "The local folder<br />\"%1\"  \n  \n- is already synchronized  \n- or contains a folder which is "
                   "synchronized  \n- or is within a folder which is synchronized  \n  \nwith the file safe "
                   "**\"%2\"** used by<br />${SERVICE_NAME} user **\"%3\"**.<br /><br />Please choose a different "
                   "folder.")
                   .arg(folderText, StringUtil::escapeMarkdown(safeName), StringUtil::escapeMarkdown(accountName));
    }
    MessageBoxDialog::information(parent, QCoreApplication::translate("QObject", "Folder already used!"), QString(),
                                  {text}, MessageBoxDialog::StandardButton::Ok);
}
