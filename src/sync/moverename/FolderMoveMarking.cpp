// The marking of the folder pass: decides for every node of the path tree whether it moves as a
// whole and where to, from the actions planned under its path and the decisions about its children.
#include "MoveRenameImplementation.h"

#include "FolderMovePaths.h"
#include "MoveRenameTrace.h"
#include "SyncState.h"

#include <QDebug>

namespace {

// The four action types that tell one direction's folder moves apart from the other's.
template <bool RemoteToLocal> struct FolderMoveDirection;

// Folders moved locally: the plan shows them as a delete and a create on the server, and the move
// is carried out there.
template <> struct FolderMoveDirection<false>
{
    static constexpr SyncAction::ActionType deleteDir = SyncAction::DeleteRemoteDir;
    static constexpr SyncAction::ActionType createDir = SyncAction::CreateRemoteDir;
    static constexpr SyncAction::ActionType fileMove = SyncAction::MoveRenameRemoteFile;
    static constexpr SyncAction::ActionType ignoredFileMove = SyncAction::MoveRenameLocalFile;
};

// Folders moved on the server, with the delete, the create and the resulting move on the local
// side.
template <> struct FolderMoveDirection<true>
{
    static constexpr SyncAction::ActionType deleteDir = SyncAction::DeleteLocalDir;
    static constexpr SyncAction::ActionType createDir = SyncAction::CreateLocalDir;
    static constexpr SyncAction::ActionType fileMove = SyncAction::MoveRenameLocalFile;
    static constexpr SyncAction::ActionType ignoredFileMove = SyncAction::MoveRenameRemoteFile;
};

} // namespace

int MoveRenameImplementation::detectFolderMoves(QList<SyncAction> &actions, const SyncState &lastState)
{
    m_trace = MoveRenameTrace::isOn();
    if (!m_root)
        m_root = std::make_unique<TreeNode<NodeData>>();

    // Positions in the action list by path, where several actions can share one path. The list
    // must keep its order until createFolderMoves is done, so the removal comes after it.
    QMultiHash<QString, int> salistMap;
    salistMap.reserve(actions.size());
    for (int index = 0; index < actions.size(); ++index)
        salistMap.insert(FolderMovePaths::keyOf(actions.at(index)), index);

    qInfo("Looking for Local->Remote folder moves");
    // Both directions are marked before any action is changed. A node that already moves in the
    // first is skipped by testNode in the second.
    markFolderMoves<false>(actions, lastState, salistMap);
    qInfo("Looking for Remote->Local folder moves");
    markFolderMoves<true>(actions, lastState, salistMap);

    qInfo("Preparing folder moves list");
    QList<SyncAction> folderMoves;
    createFolderMoves(folderMoves, actions, salistMap);
    const qsizetype found = folderMoves.size();
    qInfo().nospace() << "Found " << found << " folder(s) moved/renamed";

    actions.removeIf([](const SyncAction &action) { return action.status == SyncAction::STATUS_TO_BE_REMOVED; });
    actions.append(folderMoves);
    return static_cast<int>(found);
}

template <bool RemoteToLocal>
void MoveRenameImplementation::markFolderMoves(const QList<SyncAction> &actions, const SyncState &lastState,
                                               QMultiHash<QString, int> &salistMap) const
{
    if (m_trace)
        qDebug() << "MoveRenameImplementation::markFolderMoves START";
    // Children are visited before their folder, because testNode derives the decision about a
    // folder from the finished decisions about its children.
    m_root->traversePostOrder(
        [&](TreeNode<NodeData> &node) { testNode<RemoteToLocal>(node, actions, lastState, salistMap); });
    if (m_trace)
        qDebug() << "MoveRenameImplementation::markFolderMoves END";
}

template <bool RemoteToLocal>
void MoveRenameImplementation::testNode(TreeNode<NodeData> &node, const QList<SyncAction> &actions,
                                        const SyncState &lastState, QMultiHash<QString, int> &salistMap) const
{
    using Direction = FolderMoveDirection<RemoteToLocal>;
    NodeData &data = *node.data;
    if (data.move)
        return;

    const auto stored = lastState.objects().constFind(data.fullPath);
    const bool known = stored != lastState.objects().constEnd();
    data.isFile = known && stored->isFile();
    // A path missing from the last state is new, so nothing can have moved away from it.
    if (!known) {
        setMove(data, false, "CONDITION 2");
        return;
    }

    bool deleteSeen = false;
    bool fileMoveSeen = false;
    const QList<int> planned = salistMap.values(data.fullPath);
    for (int index : planned) {
        const SyncAction &action = actions.at(index);
        if (action.actionType == Direction::deleteDir) {
            deleteSeen = true;
        } else if (action.actionType == Direction::ignoredFileMove) {
            // A file move of the other direction neither supports nor forbids a move here.
            continue;
        } else if (action.actionType == Direction::fileMove) {
            // A rename within the same folder gives no new place for that folder. The refused file
            // then keeps its folder from moving as a whole.
            if (action.dirPath == action.oldDirPath) {
                setMove(data, false, "CONDITION 3c");
                return;
            }
            if (action.ambiguousMatch) {
                setMove(data, false, "CONDITION 7");
                return;
            }
            data.newPath = action.dirPath;
            fileMoveSeen = true;
        } else if (action.actionType != SyncAction::NoAction || action.status != SyncAction::STATUS_OK) {
            // Only a NoAction with STATUS_OK is tolerated. Any other action, such as a transfer at
            // this path, is more than a move and would be lost if a folder move replaced it.
            setMove(data, false, "CONDITION 4");
            return;
        }
    }

    if (data.isFile) {
        setMove(data, fileMoveSeen, fileMoveSeen ? "SUCCESS (file)" : "CONDITION 3a");
        return;
    }
    // Without a delete at its old place the folder stays there, and files that left it remain
    // single file moves.
    if (!deleteSeen) {
        setMove(data, false, "CONDITION 1a");
        return;
    }

    // All moved children must have gone to one folder. A child folder moved to the sync root counts
    // like any other, so children split between the root and a folder keep the folder in place.
    QString lastNewPath = wildcardPath;
    bool movedSeen = false;
    for (const std::shared_ptr<TreeNode<NodeData>> &child : std::as_const(node.children)) {
        const NodeData &kid = *child->data;
        if (m_trace)
            qDebug() << "children path:" << kid.fullPath << "newPath:" << kid.newPath << "lastNewPath:" << lastNewPath;
        // A child folder that changed its own name needs a move of its own, which one move of this
        // folder cannot express.
        if (!kid.isFile && !kid.newName.isEmpty() && kid.name != kid.newName) {
            setMove(data, false, "CONDITION 5b");
            return;
        }
        // The first moved child with a known destination sets the folder and later ones must
        // agree: "x/new" and then "y/new" end in CONDITION 3b. A child with the wildcard fits any
        // destination.
        if (!movedSeen) {
            if (kid.move && kid.newPath != wildcardPath) {
                lastNewPath = kid.newPath;
                movedSeen = true;
            }
        } else if (kid.move && kid.newPath != lastNewPath && kid.newPath != wildcardPath) {
            setMove(data, false, "CONDITION 3b");
            return;
        }
    }
    // An empty destination is the sync root, which has no name that this folder could have taken.
    if (lastNewPath.isEmpty()) {
        setMove(data, false, "CONDITION 5a");
        return;
    }
    if (movedSeen) {
        // Children whose destination is still open, such as empty folders, follow their siblings.
        for (const std::shared_ptr<TreeNode<NodeData>> &child : std::as_const(node.children)) {
            if (child->data->newPath == wildcardPath) {
                child->data->move = true;
                child->data->newPath = lastNewPath;
            }
        }
    }

    // Children that landed in "b/c" mean that this folder is now called "c" and lies in "b", so
    // the text is split at its last slash.
    if (lastNewPath != wildcardPath) {
        const qsizetype slash = lastNewPath.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            data.newName = lastNewPath;
        } else {
            data.newName = lastNewPath.mid(slash + 1);
            data.newPath = lastNewPath.left(slash);
        }
    } else {
        // No child revealed a place, as with an empty folder. The destination stays open until the
        // parent fills it in; if that does not happen, createFolderMoves puts the delete back into
        // the plan.
        data.newPath = wildcardPath;
    }

    // Has to run before the check of the children, since it can refuse a child whose create is
    // missing. On failure createActionAt has already recorded the decision for this node.
    if (!data.newName.isEmpty() && !findAndMarkCreateDir(node, actions, salistMap, Direction::createDir))
        return;

    // Starts as true, so a deleted folder without children passes.
    bool allChildrenMoved = true;
    for (const std::shared_ptr<TreeNode<NodeData>> &child : std::as_const(node.children))
        allChildrenMoved = allChildrenMoved && child->data->move;
    setMove(data, allChildrenMoved, allChildrenMoved ? "SUCCESS (dir)" : "CONDITION 5");
}
