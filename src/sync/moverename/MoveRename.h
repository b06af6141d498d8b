#pragma once

#include "SyncAction.h"

#include <QList>
#include <QStringList>

#include <memory>

class MoveRenameImplementation;
class SyncState;

// What the syncher runs once per analysis to turn deletes and transfers into moves: first the file
// pass, then, only when it found a move, the folder pass. Both work in place on the run's action
// list and may throw std::runtime_error, after which the list keeps what the passes left.
class MoveRename
{
public:
    MoveRename();
    ~MoveRename();
    MoveRename(const MoveRename &) = delete;
    MoveRename &operator=(const MoveRename &) = delete;

    // Returns the number of file moves appended.
    int findFileMoves(QList<SyncAction> &actions);
    // Builds the path tree from the run's sorted paths, then returns the number of folder moves appended.
    int findFolderMoves(QList<SyncAction> &actions, const SyncState &lastState, const QStringList &paths);
    void printAll() const;

private:
    std::unique_ptr<MoveRenameImplementation> m_implementation;
};
