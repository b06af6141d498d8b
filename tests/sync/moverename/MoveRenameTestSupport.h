#pragma once

#include "SyncAction.h"
#include "SyncState.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class ApplicationLog;

namespace MoveRenameTest {

// A run as the analysis hands it to the detection: its planned actions and its last synchronised state.
struct Scenario
{
    QList<SyncAction> actions;
    SyncState last;
};

// A planned action as the analysis leaves it, status STATUS_TODO. The size is both sizes; the checksum
// goes to the side the action reads it from: the local file for uploads and local deletes, the
// server's record for downloads and remote deletes.
SyncAction planned(SyncAction::ActionType type, const QString &path, const QString &objectId = QString(),
                   qint64 size = 0, const QString &checksum = QString());
// The analysis's entry for a path with nothing to do.
SyncAction unchanged(const QString &path, bool isFile = false);

// The last synchronised state from (path, is a file) pairs.
SyncState lastState(std::initializer_list<std::pair<QString, bool>> entries);

// "Type[n] path <- oldPath id=.. old=.. STATUS[n] amb": what a table row compares.
QString describe(const SyncAction &action);
QStringList describeAll(const QList<SyncAction> &actions);
QStringList sortedDescriptions(const QList<SyncAction> &actions);

// Plays the syncher: file pass, then, after a file move, the folder pass over the run's sorted paths
// (the action paths, the last state and every folder above them) without silently excluded ones.
// A runtime error is logged as a warning, as the syncher does.
void runDetection(QList<SyncAction> &actions, const SyncState &lastState, const QStringList &extraPaths = {});
// The list a scenario leaves after runDetection.
QList<SyncAction> detected(Scenario scenario);
// The sorted descriptions that runDetection leaves for shuffled orders of the scenario's list (and the
// reversed list); the analysis leaves the order of its list open.
QList<QStringList> movesInShuffledOrders(const Scenario &scenario, quint32 seed);
QStringList runPaths(const QList<SyncAction> &actions, const SyncState &lastState, const QStringList &extraPaths = {});

// The folder the actions' local files live in; created on first use, removed at exit.
QString localDir();
// Writes a file below localDir and returns its "sha256:" checksum text.
QString writeLocalFile(const QString &relativePath, const QByteArray &content);

// The application log of the test application at the given level (created on first use).
ApplicationLog *useLogLevel(int level);

// The SET_MOVE trace lines written for a node path.
QStringList setMoveLines(const QStringList &messages, const QString &fullPath);

} // namespace MoveRenameTest

Q_DECLARE_METATYPE(MoveRenameTest::Scenario)
