#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

// One node of a tree of relative paths. The node owns its data; children are shared so that a walk
// can hold on to the list it started with. T needs the text fields name and fullPath.
template <typename T> class TreeNode
{
public:
    // Returns whether the walk enters the node's children.
    using Visitor = std::function<bool(TreeNode &)>;
    using PostOrderVisitor = std::function<void(TreeNode &)>;

    // A root: empty data, no parent, no children.
    TreeNode() : data(std::make_unique<T>()) {}
    explicit TreeNode(std::unique_ptr<T> ownedData) : data(ownedData ? std::move(ownedData) : std::make_unique<T>()) {}
    TreeNode(const TreeNode &) = delete;
    TreeNode &operator=(const TreeNode &) = delete;

    // Inserts the data below this node at the place the components give; the components are consumed
    // on the way down. A missing folder on the way becomes an intermediate node. The last component
    // is always appended as a new child, so a path added twice gives two siblings of that name.
    void add(std::unique_ptr<T> newData, QStringList &components)
    {
        if (components.isEmpty())
            throw std::runtime_error(("TreeNode::add - Empty list for node: " + data->name).toStdString());
        if (components.size() == 1) {
            components.clear();
            appendChild(std::move(newData));
            return;
        }
        const QString first = components.takeFirst();
        TreeNode *child = childNamed(first);
        if (!child) {
            auto intermediate = std::make_unique<T>();
            intermediate->name = first;
            intermediate->fullPath = data->fullPath + QLatin1Char('/') + first;
            child = appendChild(std::move(intermediate));
        }
        child->add(std::move(newData), components);
    }

    // Pre-order walk; a visitor that returns false keeps the walk out of that node's descendants.
    void traverse(const Visitor &visitor)
    {
        if (!visitor(*this))
            return;
        const QList<std::shared_ptr<TreeNode>> walked = children;
        for (const std::shared_ptr<TreeNode> &child : walked)
            child->traverse(visitor);
    }

    // Post-order walk: every node after all of its descendants, this node last.
    void traversePostOrder(const PostOrderVisitor &visitor)
    {
        const QList<std::shared_ptr<TreeNode>> walked = children;
        for (const std::shared_ptr<TreeNode> &child : walked)
            child->traversePostOrder(visitor);
        visitor(*this);
    }

    std::unique_ptr<T> data;
    TreeNode *parent = nullptr;
    QList<std::shared_ptr<TreeNode>> children;

private:
    TreeNode *appendChild(std::unique_ptr<T> childData)
    {
        auto child = std::make_shared<TreeNode>(std::move(childData));
        child->parent = this;
        children.append(child);
        if (!m_firstChildByName.contains(child->data->name))
            m_firstChildByName.insert(child->data->name, child.get());
        return child.get();
    }

    // The first child of that name, in insertion order.
    TreeNode *childNamed(const QString &childName) const { return m_firstChildByName.value(childName, nullptr); }

    // A folder of a large run holds thousands of children: finding one by name must not mean reading them
    // all. Kept by appendChild, so children are added through add.
    QHash<QString, TreeNode *> m_firstChildByName;
};
