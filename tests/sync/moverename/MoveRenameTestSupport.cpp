/*
 * Builds inputs for tests of move and rename detection, runs the detection on them and turns the
 * outcome into text that can be compared. Actions and a last state are made by hand, put together
 * in a scenario and passed through file detection and then, if files moved, folder detection. The
 * resulting actions become one line each, sorted where the order of the input must not matter.
 * Planned actions and files written to disk share one temporary folder, so a local path in an
 * action can lead to real content.
 */
#include "MoveRenameTestSupport.h"

#include "ApplicationLog.h"
#include "ClientConfig.h"
#include "ExcludePatterns.h"
#include "FsObject.h"
#include "MoveRename.h"
#include "SynchronizedFile.h"
#include "TestApplication.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>

namespace MoveRenameTest {

namespace {

// Decides which of the two checksum fields planned() fills: for these types the content is
// described by the local side, for the others by the remote one.
bool readsLocalChecksum(SyncAction::ActionType type)
{
    return type == SyncAction::UploadFile || type == SyncAction::DeleteLocalFile;
}

// NoAction falls under the default and counts as a file, which is why unchanged() sets the type
// itself.
bool isFolderType(SyncAction::ActionType type)
{
    switch (type) {
    case SyncAction::CreateLocalDir:
    case SyncAction::CreateRemoteDir:
    case SyncAction::DeleteLocalDir:
    case SyncAction::DeleteRemoteDir:
    case SyncAction::MoveRenameLocalDir:
    case SyncAction::MoveRenameRemoteDir:
        return true;
    default:
        return false;
    }
}

// Adds the path and each folder above it: "a/b/c.txt" gives "a/b/c.txt", "a/b" and "a". The
// recursion ends when no slash is left or the only one is at the start; the set absorbs folders
// reached twice.
void addWithFolders(QSet<QString> &paths, const QString &path)
{
    if (path.isEmpty())
        return;
    paths.insert(path);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        addWithFolders(paths, path.left(slash));
}

} // namespace

SyncAction planned(SyncAction::ActionType type, const QString &path, const QString &objectId, qint64 size,
                   const QString &checksum)
{
    SyncAction action;
    action.setObject(FsObject(objectId, path, size, QDateTime(), QDateTime(), QString(),
                              isFolderType(type) ? FsObject::typeDir : FsObject::typeFile, QString(), QString()));
    action.actionType = type;
    action.status = SyncAction::STATUS_TODO;
    action.objectId = objectId;
    action.localDir = localDir();
    action.localSize = size;
    action.remoteSize = size;
    // One checksum goes to one side only; the other field is left as the action was constructed.
    if (readsLocalChecksum(type))
        action.localChecksum = checksum;
    else
        action.remoteChecksum = checksum;
    return action;
}

SyncAction unchanged(const QString &path, bool isFile)
{
    SyncAction action = planned(SyncAction::NoAction, path);
    action.type = isFile ? FsObject::typeFile : FsObject::typeDir;
    action.status = SyncAction::STATUS_OK;
    return action;
}

// Entries carry only a path and a type, with no id, size or checksum. The path is the key, so of
// two entries with the same path the later one remains.
SyncState lastState(std::initializer_list<std::pair<QString, bool>> entries)
{
    QMap<QString, FsObject> objects;
    for (const auto &[path, isFile] : entries)
        objects.insert(path, FsObject(QString(), path, 0, QDateTime(), QDateTime(), QString(),
                                      isFile ? FsObject::typeFile : FsObject::typeDir, QString(), QString()));
    return SyncState(objects);
}

// The old path, the old id and "amb" appear only when set, so a line without " <- " belongs to an
// action whose oldName is empty.
QString describe(const SyncAction &action)
{
    QString text = SyncAction::actionTypeToString(action.actionType, true) + QLatin1Char(' ') + action.relativePath();
    if (!action.oldName.isEmpty())
        text += QStringLiteral(" <- ") + action.oldRelativePath();
    text += QStringLiteral(" id=") + action.objectId;
    if (!action.oldObjectId.isEmpty())
        text += QStringLiteral(" old=") + action.oldObjectId;
    text += QLatin1Char(' ') + SyncAction::statusToString(action.status, true);
    if (action.ambiguousMatch)
        text += QStringLiteral(" amb");
    return text;
}

QStringList describeAll(const QList<SyncAction> &actions)
{
    QStringList lines;
    for (const SyncAction &action : actions)
        lines << describe(action);
    return lines;
}

QStringList sortedDescriptions(const QList<SyncAction> &actions)
{
    QStringList lines = describeAll(actions);
    lines.sort();
    return lines;
}

// Collects the paths of the actions and of the last state with their parent folders, then drops
// those the exclude patterns reject.
QStringList runPaths(const QList<SyncAction> &actions, const SyncState &lastState, const QStringList &extraPaths)
{
    QSet<QString> paths;
    for (const SyncAction &action : actions)
        addWithFolders(paths, action.relativePath());
    for (const QString &path : lastState.paths())
        addWithFolders(paths, path);
    QStringList kept;
    for (const QString &path : std::as_const(paths)) {
        if (SynchronizedFile::isPathValid(path, silentExcludePatterns))
            kept << path;
    }
    // Plain UTF-16 order puts every folder before what it holds.
    std::sort(kept.begin(), kept.end());
    // The extra paths go in front as given, neither filtered, sorted nor checked for duplicates.
    return extraPaths + kept;
}

void runDetection(QList<SyncAction> &actions, const SyncState &lastState, const QStringList &extraPaths)
{
    MoveRename detection;
    try {
        // Folder detection runs only after at least one file move was found, and its path list is
        // built from the actions as the file step left them.
        if (detection.findFileMoves(actions) > 0)
            detection.findFolderMoves(actions, lastState, runPaths(actions, lastState, extraPaths));
    } catch (const std::runtime_error &error) {
        // A runtime_error becomes a warning and the actions keep whatever state they had when it
        // was thrown; other exceptions reach the caller.
        qWarning() << "Syncher::detectMovesAndRenames:" << error.what();
    }
}

// The scenario is taken by value, so the caller's actions stay untouched and can be used for
// another run.
QList<SyncAction> detected(Scenario scenario)
{
    runDetection(scenario.actions, scenario.last);
    return scenario.actions;
}

// Returns 25 results: 24 shuffles, each applied to the order before it, and the last order
// reversed. A fixed seed lets a failing order be repeated.
QList<QStringList> movesInShuffledOrders(const Scenario &scenario, quint32 seed)
{
    QList<QStringList> results;
    QRandomGenerator random(seed);
    Scenario shuffled = scenario;
    for (int round = 0; round < 24; ++round) {
        std::shuffle(shuffled.actions.begin(), shuffled.actions.end(), random);
        results << sortedDescriptions(detected(shuffled));
    }
    std::reverse(shuffled.actions.begin(), shuffled.actions.end());
    results << sortedDescriptions(detected(shuffled));
    return results;
}

// The folder is created at the first call, shared by all later ones and removed when the static
// object is destroyed at exit.
QString localDir()
{
    static QTemporaryDir folder;
    return folder.path();
}

QString writeLocalFile(const QString &relativePath, const QByteArray &content)
{
    const QString path = localDir() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write ends the process just as a failed open does, so the checksum returned below
    // belongs to content that was accepted in full.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// The first call loads the configuration, creates the log and hands it to the application, which
// must be a TestApplication; later calls return the same log and change only its level.
ApplicationLog *useLogLevel(int level)
{
    auto *application = dynamic_cast<TestApplication *>(QCoreApplication::instance());
    static ApplicationLog *log = nullptr;
    if (!log) {
        TestApplication::loadBuiltInConfiguration();
        log = new ApplicationLog(ClientConfig::instance(), application);
        application->setApplicationLog(log);
    }
    log->setLogLevel(static_cast<ApplicationLog::LogLevel>(level));
    return log;
}

QStringList setMoveLines(const QStringList &messages, const QString &fullPath)
{
    QStringList lines;
    // The quotes make the match exact: for "/x/a" neither a line ending in "/x/aa" nor one ending
    // in "/y/x/a" is taken.
    const QString quoted = QLatin1Char('"') + fullPath + QLatin1Char('"');
    for (const QString &message : messages) {
        if (message.contains(QLatin1String("SET_MOVE: ")) && message.endsWith(quoted))
            lines << message;
    }
    return lines;
}

} // namespace MoveRenameTest
