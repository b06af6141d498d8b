/*
 * Builds the path tree that the folder pass works on, prints it for the trace, and sets or clears
 * a node's move flag together with its destination.
 */
#include "MoveRenameImplementation.h"

#include "MoveRenameTrace.h"

#include <QDebug>

const QString MoveRenameImplementation::wildcardPath = QStringLiteral("*");

MoveRenameImplementation::MoveRenameImplementation() = default;

MoveRenameImplementation::~MoveRenameImplementation() = default;

void MoveRenameImplementation::buildTree(const QStringList &paths)
{
    m_root = std::make_unique<TreeNode<NodeData>>();
    for (const QString &path : paths) {
        QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        auto data = std::make_unique<NodeData>();
        data->name = components.isEmpty() ? QString() : components.constLast();
        data->fullPath = path;
        // Folders belong before their contents in paths: "a" coming after "a/b" gets a second node
        // beside the intermediate one.
        m_root->add(std::move(data), components);
    }
}

void MoveRenameImplementation::printAll() const
{
    if (!m_root)
        return;
    m_root->traverse([](TreeNode<NodeData> &node) {
        node.data->print();
        return true;
    });
}

void MoveRenameImplementation::setMove(NodeData &node, bool move, const char *label) const
{
    node.move = move;
    // A node that does not move keeps no destination; newName is left as it was.
    if (!move)
        node.newPath.clear();
    if (m_trace)
        qDebug() << "SET_MOVE: " << move << label << node.fullPath;
}
