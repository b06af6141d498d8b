// The actions of the folder pass: links each moved folder to the create at its new place, then
// replaces the actions of every moved folder by one folder move.
#include "MoveRenameImplementation.h"

#include "FolderMovePaths.h"

#include <QDebug>

#include <stdexcept>

namespace {

bool isFileMove(const SyncAction &action)
{
    return action.actionType == SyncAction::MoveRenameLocalFile ||
           action.actionType == SyncAction::MoveRenameRemoteFile;
}

bool isFolderDelete(const SyncAction &action)
{
    return action.actionType == SyncAction::DeleteLocalDir || action.actionType == SyncAction::DeleteRemoteDir;
}

bool isFolderCreate(const SyncAction &action)
{
    return action.actionType == SyncAction::CreateLocalDir || action.actionType == SyncAction::CreateRemoteDir;
}

// The one action planned under the path, or -1 when there is none or more than one.
int singleActionAt(const QMultiHash<QString, int> &salistMap, const QString &path)
{
    // Looks at the ends of the range instead of counting. A second entry is as bad as none, since
    // it would be unclear which action to link.
    const auto range = salistMap.equal_range(path);
    if (range.first == range.second || std::next(range.first) != range.second)
        return -1;
    return *range.first;
}

} // namespace

// Returns the index of the create planned at newPlace. In the other cases the node is refused
// through setMove before -1 is returned, so callers need not record the failure themselves.
int MoveRenameImplementation::createActionAt(NodeData &node, const QString &newPlace, const QList<SyncAction> &actions,
                                             const QMultiHash<QString, int> &salistMap,
                                             SyncAction::ActionType createType) const
{
    const int index = singleActionAt(salistMap, newPlace);
    if (index < 0) {
        if (m_trace)
            qDebug() << "No action index found in salistMap";
        setMove(node, false, "CONDITION 6");
        return -1;
    }
    if (actions.at(index).actionType != createType) {
        if (m_trace)
            qDebug() << "The action found is not CreateDir but:"
                     << qUtf8Printable(actions.at(index).actionTypeText(true));
        setMove(node, false, "CONDITION 1b");
        return -1;
    }
    return index;
}

// The newPath and newName of the node must be set beforehand. The result speaks for the node
// alone: it is false when its own create is missing, while folders below that lack theirs are
// refused one by one.
bool MoveRenameImplementation::findAndMarkCreateDir(TreeNode<NodeData> &node, const QList<SyncAction> &actions,
                                                    QMultiHash<QString, int> &salistMap,
                                                    SyncAction::ActionType createType) const
{
    NodeData &data = *node.data;
    if (m_trace)
        qDebug() << "findAndMarkCreateDir: looking for CreateDir actions for" << data.fullPath;
    const int createIndex =
        createActionAt(data, FolderMovePaths::joined(data.newPath, data.newName), actions, salistMap, createType);
    if (createIndex < 0)
        return false;
    if (m_trace) {
        qDebug() << "Found CreateDir action, salist index:" << createIndex;
        data.print();
    }
    // Files the create under the old place as well, where the delete is already found, so that
    // createFolderMoves gets both halves from one lookup of fullPath.
    salistMap.insert(data.fullPath, createIndex);

    // Folders below that follow this one (no destination of their own) need their create at the new
    // place too. Once such a folder was met, subfolders with their own destination are left out.
    bool descend = true;
    node.traverse([&](TreeNode<NodeData> &member) {
        NodeData &below = *member.data;
        const bool hasNewName = !below.newName.isEmpty();
        // Files need no create of their own. A folder with a newName was given its destination
        // earlier and must not be linked a second time.
        if (below.isFile || hasNewName)
            return hasNewName ? descend : true;
        descend = false;
        if (!member.parent) {
            setMove(below, false, "Missing parent node - impossible to identify the destination");
            return true;
        }
        const NodeData &parent = *member.parent->data;
        // Builds on the destination of the parent, which therefore has to be filled in first. With
        // a parent going to "b" under the name "c", the folder "sub" gets newPath "b/c" and its
        // create is expected at "b/c/sub".
        below.newPath = FolderMovePaths::joined(parent.newPath, parent.newName);
        below.newName = below.name;
        const int index =
            createActionAt(below, FolderMovePaths::joined(below.newPath, below.name), actions, salistMap, createType);
        // Only this folder is refused and the walk goes on. If it is a direct child of the start
        // node, testNode sees the refusal afterwards and keeps the start node in place too.
        if (index < 0)
            return true;
        if (m_trace)
            qDebug() << "Found CreateDir action, path:" << below.fullPath << "salist index:" << index;
        salistMap.insert(below.fullPath, index);
        if (m_trace)
            below.print();
        return true;
    });
    return true;
}

void MoveRenameImplementation::createFolderMoves(QList<SyncAction> &folderMoves, QList<SyncAction> &actions,
                                                 const QMultiHash<QString, int> &salistMap)
{
    if (m_trace) {
        qDebug() << "MoveRenameImplementation::createFolderMoves START";
        qDebug() << "Marking all the actions replaced by MoveFolder to be deleted";
    }
    // The first walk marks everything filed under a moved node. It has to be complete before the
    // second one starts, which sets back the actions that no folder move replaces.
    m_root->traverse([&](TreeNode<NodeData> &node) {
        const NodeData &data = *node.data;
        if (!data.move)
            return true;
        for (int index : salistMap.values(data.fullPath)) {
            if (m_trace) {
                qDebug() << data.fullPath << "- marking action"
                         << qUtf8Printable(actions.at(index).actionTypeText(true)) << "to be deleted";
                data.print();
            }
            actions[index].status = SyncAction::STATUS_TO_BE_REMOVED;
        }
        return true;
    });

    if (m_trace)
        qDebug() << "Creating folder move/rename actions";
    m_root->traverse([&](TreeNode<NodeData> &node) {
        if (!node.parent)
            return true;
        const NodeData &data = *node.data;
        if (!data.move)
            return true;
        bool fileMoveSeen = false;
        int deleteIndex = -1;
        int createIndex = -1;
        for (int index : salistMap.values(data.fullPath)) {
            SyncAction &action = actions[index];
            if (data.isFile && isFileMove(action)) {
                // A file move reached here is not covered by a folder move above it, so it goes
                // back into the plan. One below a created folder move keeps its mark and is
                // dropped.
                action.status = SyncAction::STATUS_TODO;
                fileMoveSeen = true;
            } else if (!data.isFile && isFolderDelete(action)) {
                deleteIndex = index;
            } else if (!data.isFile && isFolderCreate(action)) {
                createIndex = index;
            }
        }
        if (!fileMoveSeen) {
            // A file node that moves must have a file move filed under its old path, as testNode
            // sets the decision from exactly that. Without one, tree and list disagree and the run
            // stops with an exception.
            if (data.isFile)
                throw std::runtime_error(
                    ("Could not find MoveRenameFile action for a moved element: " + data.fullPath).toStdString());
            // A folder move needs both halves. With only one, for example the delete of an empty
            // folder whose destination never became known, that action is planned again and the
            // walk goes on to the children, which may still have moves of their own.
            if (createIndex == -1 || deleteIndex == -1) {
                if (m_trace)
                    qDebug() << "Found a" << (createIndex == -1 ? "delete" : "create")
                             << "dir action for:" << data.fullPath
                             << "marked to be removed with no corresponding create/delete action - reverting the "
                                "removal status";
                if (deleteIndex != -1)
                    actions[deleteIndex].status = SyncAction::STATUS_TODO;
                if (createIndex != -1)
                    actions[createIndex].status = SyncAction::STATUS_TODO;
                return true;
            }
        }
        if (deleteIndex != -1 && createIndex != -1) {
            const SyncAction &create = actions.at(createIndex);
            const SyncAction &deletion = actions.at(deleteIndex);
            // The side on which the folder would be created is the side on which it is moved
            // instead.
            const SyncAction::ActionType moveType = create.actionType == SyncAction::CreateLocalDir
                                                        ? SyncAction::MoveRenameLocalDir
                                                        : SyncAction::MoveRenameRemoteDir;
            SyncAction move = SyncAction::makeMoveRenameAction(create, moveType, 0, deletion.objectId, deletion.name,
                                                               deletion.dirPath);
            // The create was marked by the first walk, so the move is given its own status. The
            // create and the delete keep their marks, and detectFolderMoves drops them.
            move.status = SyncAction::STATUS_TODO;
            folderMoves.append(move);
            if (m_trace) {
                qDebug() << data.fullPath << "- created" << qUtf8Printable(move.actionTypeText(true)) << "action";
                data.print();
            }
        }
        // The folder move takes along what lies below it, so the walk does not descend and the
        // marks set there stay.
        return false;
    });
    if (m_trace)
        qDebug() << "MoveRenameImplementation::createFolderMoves END";
}
