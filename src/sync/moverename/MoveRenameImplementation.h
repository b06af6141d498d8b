#pragma once

#include "NodeData.h"
#include "SyncAction.h"
#include "TreeNode.h"

#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <memory>

class SyncState;

// Carries out both passes of the move detection. Its state is the tree of the run's paths, which
// only the folder pass uses; building it again replaces the earlier tree.
class MoveRenameImplementation
{
public:
    // The newPath of a folder that is moved but follows its parent's destination.
    static const QString wildcardPath;

    MoveRenameImplementation();
    ~MoveRenameImplementation();
    MoveRenameImplementation(const MoveRenameImplementation &) = delete;
    MoveRenameImplementation &operator=(const MoveRenameImplementation &) = delete;

    // Throws std::runtime_error at the first path without components; the paths before it stay in the tree.
    void buildTree(const QStringList &paths);
    // Every node in pre-order, the root first, while the log traces.
    void printAll() const;
    // Null until the tree is built.
    TreeNode<NodeData> *root() const { return m_root.get(); }

    // File pass: pairs deletes with transfers of the same object or content into file moves, removes
    // the pairs and appends the moves, local ones first. Returns the number of moves appended.
    int detectFileMoves(QList<SyncAction> &actions);
    // Folder pass over the tree: replaces the actions of every folder moved as a whole by one folder
    // move. Returns the number of folder moves appended; throws std::runtime_error when a moved file
    // has no file move, leaving every action in the list.
    int detectFolderMoves(QList<SyncAction> &actions, const SyncState &lastState);

private:
    // One direction of the file pass: appends its moves to moves and marks the pairs it consumed.
    template <SyncAction::ActionType DeleteType, SyncAction::ActionType TransferType, SyncAction::ActionType MoveType>
    void findFileMoves(QList<SyncAction> &moves, QList<SyncAction> &actions);
    template <bool RemoteToLocal>
    void markFolderMoves(const QList<SyncAction> &actions, const SyncState &lastState,
                         QMultiHash<QString, int> &salistMap) const;
    template <bool RemoteToLocal>
    void testNode(TreeNode<NodeData> &node, const QList<SyncAction> &actions, const SyncState &lastState,
                  QMultiHash<QString, int> &salistMap) const;
    bool findAndMarkCreateDir(TreeNode<NodeData> &node, const QList<SyncAction> &actions,
                              QMultiHash<QString, int> &salistMap, SyncAction::ActionType createType) const;
    // The index of the single create of the direction's type at the new place; -1, with the node's move
    // flag cleared, when there is none, more than one action, or an action of another type.
    int createActionAt(NodeData &node, const QString &newPlace, const QList<SyncAction> &actions,
                       const QMultiHash<QString, int> &salistMap, SyncAction::ActionType createType) const;
    void createFolderMoves(QList<SyncAction> &folderMoves, QList<SyncAction> &actions,
                           const QMultiHash<QString, int> &salistMap);
    void setMove(NodeData &node, bool move, const char *label) const;

    std::unique_ptr<TreeNode<NodeData>> m_root;
    // Whether the current pass writes its trace; read once when a pass starts.
    bool m_trace = false;
};
