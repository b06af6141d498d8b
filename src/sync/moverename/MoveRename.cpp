/*
 * Forwards the public calls to one implementation object; for the folder pass it builds the path
 * tree first, because the detection walks that tree.
 */
#include "MoveRename.h"

#include "MoveRenameImplementation.h"

MoveRename::MoveRename() : m_implementation(std::make_unique<MoveRenameImplementation>()) {}

// Defined here, where the implementation type is complete, as unique_ptr needs that to delete it.
MoveRename::~MoveRename() = default;

int MoveRename::findFileMoves(QList<SyncAction> &actions)
{
    return m_implementation->detectFileMoves(actions);
}

int MoveRename::findFolderMoves(QList<SyncAction> &actions, const SyncState &lastState, const QStringList &paths)
{
    m_implementation->buildTree(paths);
    return m_implementation->detectFolderMoves(actions, lastState);
}

void MoveRename::printAll() const
{
    m_implementation->printAll();
}
