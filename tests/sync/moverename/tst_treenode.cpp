// The path tree of the move detection: building it from a run's paths, the two walks and the dump.
#include "ApplicationLog.h"
#include "MoveRename.h"
#include "MoveRenameImplementation.h"
#include "MoveRenameTestSupport.h"
#include "SyncTestSupport.h"
#include "TestApplication.h"

#include <QtTest>

using namespace MoveRenameTest;

namespace {

using Node = TreeNode<NodeData>;

// "name(fullPath)[children...]" for the subtree, flags added where set.
QString shape(const Node &node)
{
    QString text = node.data->name + QLatin1Char('(') + node.data->fullPath + QLatin1Char(')');
    // One mark stands for four fields, so an expected text without "!" also asserts that building
    // the tree left isFile, move, newName and newPath unset.
    if (node.data->isFile || node.data->move || !node.data->newName.isEmpty() || !node.data->newPath.isEmpty())
        text += QStringLiteral("!");
    if (node.children.isEmpty())
        return text;
    QStringList parts;
    for (const auto &child : node.children) {
        // A wrong back pointer replaces this subtree's text with the message, which the callers
        // above embed in their own, so the comparison fails and names the path.
        if (child->parent != &node)
            return QStringLiteral("broken parent below ") + node.data->fullPath;
        parts << shape(*child);
    }
    return text + QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}

// The text is complete before the local implementation and its tree go out of scope, so the caller
// holds nothing that points into the tree.
QString builtShape(const QStringList &paths)
{
    MoveRenameImplementation implementation;
    implementation.buildTree(paths);
    return shape(*implementation.root());
}

} // namespace

// Each tree is compared as text or as the list of paths a walk visited. Qt Test runs build and
// emptyPathThrows once per row of the slot with the same name plus "_data".
class TreeNodeTest : public QObject
{
    Q_OBJECT

private slots:
    void build_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("expected");

        QTest::newRow("folders before their contents")
            << QStringList{"a", "a/b", "a/b/c.txt", "d.txt"} << "()[a(a)[b(a/b)[c.txt(a/b/c.txt)]] d.txt(d.txt)]";
        // The split yields x and y: the x already listed is reused as the parent, and y keeps the
        // path exactly as given, double and trailing slash included.
        QTest::newRow("empty components dropped, full path kept") << QStringList{"x", "x//y/"} << "()[x(x)[y(x//y/)]]";
        QTest::newRow("same path twice gives two siblings") << QStringList{"a", "a"} << "()[a(a) a(a)]";
        // The node made for the missing p has the full path "/p", while a listed p has "p", so the
        // leading slash tells the two apart.
        QTest::newRow("missing folder becomes an intermediate node") << QStringList{"p/q"} << "()[p(/p)[q(p/q)]]";
        // The order of the paths matters: p/q creates the intermediate p, the listed p is then
        // appended beside it, and p/r goes to the first match, the intermediate one.
        QTest::newRow("folder added after its contents is a second sibling")
            << QStringList{"p/q", "p", "p/r"} << "()[p(/p)[q(p/q) r(p/r)] p(p)]";
        QTest::newRow("names compare case-sensitively") << QStringList{"A", "a/b"} << "()[A(A) a(/a)[b(a/b)]]";
        QTest::newRow("no paths") << QStringList{} << "()";
    }
    void build()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, expected);
        QCOMPARE(builtShape(paths), expected);
    }

    void buildAgainReplacesTheTree()
    {
        MoveRenameImplementation implementation;
        implementation.buildTree({"a", "a/b"});
        implementation.buildTree({"c"});
        QCOMPARE(shape(*implementation.root()), QStringLiteral("()[c(c)]"));
    }

    // treeBefore is what remains after the exception: "a" was added before the empty path threw,
    // and "b" was not reached. A path of slashes alone has no components either.
    void emptyPathThrows_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("treeBefore");
        QTest::newRow("empty path") << QStringList{"a", "", "b"} << "()[a(a)]";
        QTest::newRow("only slashes") << QStringList{"//"} << "()";
    }
    void emptyPathThrows()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, treeBefore);
        MoveRenameImplementation implementation;
        try {
            implementation.buildTree(paths);
            QFAIL("no error for a path without components");
        } catch (const std::runtime_error &error) {
            // The message ends with the name of the node that add was called on. Here that is the
            // root, whose name is empty.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("TreeNode::add - Empty list for node: "));
        }
        QCOMPARE(shape(*implementation.root()), treeBefore);
    }

    void emptyListBelowANodeNamesIt()
    {
        Node root;
        QStringList components{"a"};
        root.add(std::make_unique<NodeData>(NodeData{"a", "a", {}, {}, false, false}), components);
        // add uses up the caller's list while descending, so the same variable serves below as the
        // empty list that provokes the error.
        QVERIFY(components.isEmpty());
        try {
            root.children.constFirst()->add(std::make_unique<NodeData>(), components);
            QFAIL("no error for an empty component list");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("TreeNode::add - Empty list for node: a"));
        }
        // The error must come before anything is attached, so the failed call leaves the node
        // without children.
        QVERIFY(root.children.constFirst()->children.isEmpty());
    }

    // The syncher logs the error and keeps the file moves already merged.
    void emptyPathKeepsTheFileMoves()
    {
        SyncTest::MessageLog log;
        // Equal size and hash let the deletion of x/f.txt and the upload of y/f.txt merge into one
        // remote move, which keeps the id o1.
        QList<SyncAction> actions{planned(SyncAction::DeleteRemoteFile, "x/f.txt", "o1", 5, "sha256:aa"),
                                  planned(SyncAction::UploadFile, "y/f.txt", QString(), 5, "sha256:aa")};
        runDetection(actions, lastState({{"x", false}, {"x/f.txt", true}}), {""});
        QCOMPARE(describeAll(actions), QStringList{"MoveRenameRemoteFile[17] y/f.txt <- x/f.txt id=o1 old=o1 "
                                                   "STATUS_TODO[10]"});
        QVERIFY(log.lines().contains("warning Syncher::detectMovesAndRenames: TreeNode::add - Empty list for node: "));
        // The absence of this line shows that the error ended the detection before its search for
        // folder moves.
        QVERIFY(!log.lines().contains("info Looking for Local->Remote folder moves"));
    }

    // Returning false skips only what lies below the current node: a/b itself is visited, a/b/c is
    // not, and the walk goes on with its sibling a/d.
    void preOrderWalkPrunes()
    {
        MoveRenameImplementation implementation;
        implementation.buildTree({"a", "a/b", "a/b/c", "a/d", "e", "e/f"});
        QStringList visited;
        implementation.root()->traverse([&visited](Node &node) {
            visited << node.data->fullPath;
            return node.data->fullPath != QLatin1String("a/b");
        });
        QCOMPARE(visited, (QStringList{"", "a", "a/b", "a/d", "e", "e/f"}));
    }

    // The callback adds a third child to the root while the root's children are being walked. The
    // walk keeps to the two it started with, yet the new node stays in the tree.
    void preOrderWalkKeepsTheListItStarted()
    {
        MoveRenameImplementation implementation;
        implementation.buildTree({"a", "b"});
        QStringList visited;
        implementation.root()->traverse([&visited](Node &node) {
            visited << node.data->fullPath;
            if (node.data->fullPath == QLatin1String("a")) {
                QStringList components{"late"};
                node.parent->add(std::make_unique<NodeData>(NodeData{"late", "late", {}, {}, false, false}),
                                 components);
            }
            return true;
        });
        QCOMPARE(visited, (QStringList{"", "a", "b"}));
        QCOMPARE(implementation.root()->children.size(), 3);
    }

    // Children come before their parent and the root comes last, while siblings keep their order,
    // so a/b with its contents precedes a/d. The callback returns nothing, so it can't prune this
    // walk.
    void postOrderWalk()
    {
        MoveRenameImplementation implementation;
        implementation.buildTree({"a", "a/b"});
        QStringList visited;
        implementation.root()->traversePostOrder([&visited](Node &node) { visited << node.data->fullPath; });
        QCOMPARE(visited, (QStringList{"a/b", "a", ""}));

        implementation.buildTree({"a", "a/b", "a/b/c", "a/d", "e"});
        visited.clear();
        implementation.root()->traversePostOrder([&visited](Node &node) { visited << node.data->fullPath; });
        QCOMPARE(visited, (QStringList{"a/b/c", "a/b", "a/d", "a", "e", ""}));
    }

    void printAllTracesOnlyAtVerb()
    {
        MoveRenameImplementation implementation;
        implementation.buildTree({"a", "a/b.txt"});

        // The level has to be set explicitly, as the dump appears at VERB although its lines carry
        // the "debug" prefix.
        useLogLevel(ApplicationLog::VERB);
        {
            // The block ends this log before the loop below creates its own, so the lines expected
            // here can't count against the silent levels.
            SyncTest::MessageLog log;
            implementation.printAll();
            QCOMPARE(
                log.lines(),
                (QStringList{"debug Move: false isFile: false name: \"\" fullPath: \"\" newName: \"\" newPath: \"\"",
                             "debug Move: false isFile: false name: \"a\" fullPath: \"a\" newName: \"\" "
                             "newPath: \"\"",
                             "debug Move: false isFile: false name: \"b.txt\" fullPath: \"a/b.txt\" newName: "
                             "\"\" newPath: \"\""}));
        }
        // DBG belongs in this list: despite the "debug" prefix of the lines, that level isn't
        // enough to produce the dump.
        for (int level : {ApplicationLog::DBG, ApplicationLog::INFO, ApplicationLog::WARN}) {
            useLogLevel(level);
            SyncTest::MessageLog log;
            implementation.printAll();
            MoveRename().printAll();
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
        }
    }
};

KELVARA_UI_TEST_MAIN(TreeNodeTest)
#include "tst_treenode.moc"
