/*
 * Checks FileObjectDao against a real SQLite file: storing and loading objects with protected
 * paths, lookups, moves of whole subtrees and write groups. Each test starts with a fresh
 * database, a signed-in user and a fresh key, since the paths are stored encrypted. Results are
 * read in two ways: through the DAO, which releases the paths, and through the sqlite3 program,
 * which sees the raw rows and only what has been committed. Most tests work on setting 7, with
 * setting 8 as the neighbour that must stay untouched.
 */
#include <QtTest>

#include "StoreTestSupport.h"

#include "FileObjectDao.h"
#include "SyncSetting.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

using namespace StoreTestSupport;

class TestFileObjectDao : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<DravoDatabase> m_database;
    // Works on a plain pointer to the database, so it is declared after it and reset before it.
    std::unique_ptr<FileObjectDao> m_dao;
    SyncSetting m_setting{7};
    const QDateTime m_local = QDateTime::fromMSecsSinceEpoch(1700000000000);
    // 500 seconds after the local time, so that a mix-up of the two columns would show.
    const QDateTime m_remote = QDateTime::fromMSecsSinceEpoch(1700000500000);

    // The checksum is derived from the id, so a loaded object can be checked against its own id.
    // The parent that counts is the one given to store(), not the one set here.
    FsObject file(const QString &objectId, const QString &path, const QString &parentId = QString())
    {
        return FsObject(objectId, path, 42, m_local, m_remote, QString(), FsObject::typeFile, "sum-" + objectId,
                        parentId);
    }

    // Has no remote time, which is allowed for a folder but not for a file.
    FsObject folder(const QString &objectId, const QString &path)
    {
        return FsObject(objectId, path, 0, m_local, QDateTime(), QString(), FsObject::typeDir, QString(), QString());
    }

    // Five rows: Docs (A) holds Reports (R) and notes.txt (N), Reports holds q1.pdf (Q), and
    // Other.txt (O) lies beside Docs. A move of Docs thus has direct children, a grandchild and an
    // outsider to deal with.
    void storeTree()
    {
        m_dao->store(folder("A", "Docs"), "ROOT", m_setting);
        m_dao->store(folder("R", "Docs/Reports"), "A", m_setting);
        m_dao->store(file("Q", "Docs/Reports/q1.pdf"), "R", m_setting);
        m_dao->store(file("N", "Docs/notes.txt"), "A", m_setting);
        m_dao->store(file("O", "Other.txt"), "ROOT", m_setting);
    }

    QStringList sortedPaths()
    {
        // A QHash gives its keys in no fixed order, so they are sorted before they are compared.
        // Capitals come before small letters: Docs/Reports stands before Docs/notes.txt.
        QStringList paths = m_dao->load(m_setting).keys();
        paths.sort();
        return paths;
    }

private slots:
    void initTestCase() { createClientConfig(); }

    void init()
    {
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        // The key belongs to the user just logged in; without it paths could be neither protected
        // nor released.
        QVERIFY(useFreshKey(logIn(m_database.get(), "alice")));
        m_dao = std::make_unique<FileObjectDao>(m_database.get());
    }

    void cleanup()
    {
        m_dao.reset();
        m_database.reset();
        dropConnection();
    }

    void storedObjectLoadsBackWithItsPathProtected()
    {
        m_dao->store(file("F1", "Docs/Plan ä.txt"), "P1", m_setting);
        const QHash<QString, FsObject> objects = m_dao->load(m_setting);
        QCOMPARE(objects.size(), 1);
        const FsObject loaded = objects.value("Docs/Plan ä.txt");
        QCOMPARE(loaded.objectId(), QStringLiteral("F1"));
        QCOMPARE(loaded.size(), 42);
        QCOMPARE(loaded.localMtime(), m_local);
        QCOMPARE(loaded.remoteMtime(), m_remote);
        QCOMPARE(loaded.checksum(), QStringLiteral("sum-F1"));
        // file() left the parent empty, so P1 can only have come from the argument of store().
        QCOMPARE(loaded.parentId(), QStringLiteral("P1"));
        QVERIFY(loaded.isFile());
        // Another reader sees no plain path, and the IV text beside it.
        const QString row = sqlite3(databasePath(), "select path, length(iv), setting_id from fs_object;");
        QVERIFY2(!row.contains("Plan"), qPrintable(row));
        // sqlite3 separates columns with a bar: an IV text of 16 characters, then setting 7.
        QVERIFY2(row.endsWith("|16|7\n"), qPrintable(row));
        QCOMPARE(m_dao->load(SyncSetting(8)).size(), 0);
    }

    void invalidObjectsAreNotStored_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::newRow("empty path") << "" << FsObject::typeFile;
        QTest::newRow("file without remote time") << "f.txt" << FsObject::typeFile;
    }

    void invalidObjectsAreNotStored()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        m_dao->store(FsObject("X", path, 1, m_local, QDateTime(), QString(), type, QString(), QString()), "P",
                     m_setting);
        QCOMPARE(count("select count(*) from fs_object"), 0);
    }

    void folderWithoutRemoteTimeAndMissingLocalTime()
    {
        // Taken before the store, as the lower bound for a local time that is filled in with the
        // current time.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        m_dao->store(
            FsObject("D", "Dir", 0, QDateTime(), QDateTime(), QString(), FsObject::typeDir, QString(), QString()), "P",
            m_setting);
        // A missing remote time is written as 0 and read back as a null time.
        QCOMPARE(count("select remote_mtime from fs_object"), 0);
        QVERIFY(QSqlQuery("select local_mtime from fs_object", connection()).next());
        const FsObject loaded = m_dao->load(m_setting).value("Dir");
        QVERIFY(loaded.remoteMtime().isNull());
        QVERIFY(loaded.localMtime().toMSecsSinceEpoch() >= before);
        // A stored local time of 0 reads as now; a file without remote time is left out.
        QVERIFY(run("update fs_object set local_mtime = 0"));
        QVERIFY(m_dao->load(m_setting).value("Dir").localMtime().toMSecsSinceEpoch() >= before);
        // store() refuses a file without a remote time, so a valid one is stored first and its
        // time set to 0 behind the DAO's back.
        m_dao->store(file("F", "f.txt"), "P", m_setting);
        QVERIFY(run("update fs_object set remote_mtime = 0 where type = 'f'"));
        QCOMPARE(m_dao->load(m_setting).keys(), QStringList({"Dir"}));
    }

    // The table allows several rows at one path, but load() keys its result by path, so one object
    // is left.
    void samePathTwiceGivesTwoRowsAndOneObject()
    {
        m_dao->store(file("F1", "a.txt"), "P", m_setting);
        m_dao->store(file("F2", "a.txt"), "P", m_setting);
        QCOMPARE(count("select count(*) from fs_object"), 2);
        QCOMPARE(m_dao->load(m_setting).size(), 1);
    }

    void lookupAndRemoveUseTheExactPath()
    {
        // Two spellings that look the same: one with the single character U+00E9, one with a plain
        // e followed by the combining accent U+0301. Neither lookup nor removal may normalise
        // them, or the remove() of the second spelling below would delete the row of the first.
        const QString composed = QString::fromUtf8("caf\u00e9.txt");
        const QString decomposed = QString::fromUtf8("cafe\u0301.txt");
        m_dao->store(file("F1", composed), "P", m_setting);
        QCOMPARE(m_dao->loadObject(composed, m_setting).objectId(), QStringLiteral("F1"));
        QVERIFY(!m_dao->loadObject(decomposed, m_setting).hasPath());
        QVERIFY(!m_dao->loadObject("missing.txt", m_setting).hasPath());
        QVERIFY(!m_dao->loadObject(composed, SyncSetting(8)).hasPath());
        m_dao->remove(decomposed, m_setting);
        QCOMPARE(count("select count(*) from fs_object"), 1);
        m_dao->remove(composed, m_setting);
        QCOMPARE(count("select count(*) from fs_object"), 0);
    }

    // With the rows kept by path, lookups and deletes answer as the scans of the table do: rows stored
    // before and after the rows were read, two rows at one path, a move and rows deleted elsewhere.
    void keptRowsAnswerAsTheTable()
    {
        storeTree();
        m_dao->keepPathRows(m_setting);
        QCOMPARE(m_dao->loadObject("Docs/notes.txt", m_setting).objectId(), QStringLiteral("N"));
        // Changes a row after the paths were read; the lookup must give the new parent, not the
        // one from the time of reading.
        m_dao->updateParentId("A2", "A", m_setting);
        QCOMPARE(m_dao->loadObject("Docs/notes.txt", m_setting).parentId(), QStringLiteral("A2"));
        // Puts the parent back, as the move further down looks for children of A.
        m_dao->updateParentId("A", "A2", m_setting);
        QVERIFY(!m_dao->loadObject("missing.txt", m_setting).hasPath());
        // This path was looked up in vain just before, so an earlier miss must not hide the new
        // row.
        m_dao->store(file("M", "missing.txt"), "ROOT", m_setting);
        QCOMPARE(m_dao->loadObject("missing.txt", m_setting).objectId(), QStringLiteral("M"));
        m_dao->remove("missing.txt", m_setting);
        QVERIFY(!m_dao->loadObject("missing.txt", m_setting).hasPath());
        m_dao->store(file("F1", "a.txt"), "P", m_setting);
        m_dao->store(file("F2", "a.txt"), "P", m_setting);
        // The same path in another setting, which the removal below must not touch.
        m_dao->store(file("S", "a.txt"), "P", SyncSetting(8));
        // The first row in the table's order, as the scan finds it.
        QCOMPARE(m_dao->loadObject("a.txt", m_setting).objectId(), QStringLiteral("F1"));
        m_dao->remove("a.txt", m_setting);
        QVERIFY(!m_dao->loadObject("a.txt", m_setting).hasPath());
        // remove() deleted both F1 and F2; left are the five rows of the tree and the one of
        // setting 8.
        QCOMPARE(count("select count(*) from fs_object where path is not null"), 6);
        QCOMPARE(m_dao->loadObject("a.txt", SyncSetting(8)).objectId(), QStringLiteral("S"));

        // The kept paths of the whole subtree have to change too, so a file two levels down is
        // looked up at its new and its old place.
        m_dao->move("B", "A", "Docs", "Archive/Docs", "ARCH", m_setting);
        QCOMPARE(m_dao->loadObject("Archive/Docs/Reports/q1.pdf", m_setting).objectId(), QStringLiteral("Q"));
        QVERIFY(!m_dao->loadObject("Docs/Reports/q1.pdf", m_setting).hasPath());
        m_dao->store(file("Z", "Archive/z.txt"), "ARCH", m_setting);
        QCOMPARE(m_dao->loadObject("Archive/z.txt", m_setting).objectId(), QStringLiteral("Z"));

        // A row deleted by another store stays deleted; its id listed here finds nothing.
        QSqlQuery(QSqlDatabase::database(DravoDatabase::connectionName))
            .exec(QStringLiteral("delete from fs_object where object_id = 'O'"));
        QVERIFY(!m_dao->loadObject("Other.txt", m_setting).hasPath());
        m_dao->store(file("O2", "Other.txt"), "ROOT", m_setting);
        QCOMPARE(m_dao->loadObject("Other.txt", m_setting).objectId(), QStringLiteral("O2"));

        // From here the table is scanned again and must give the same answers as the kept rows
        // did.
        m_dao->forgetPathRows(m_setting);
        QCOMPARE(m_dao->loadObject("Archive/z.txt", m_setting).objectId(), QStringLiteral("Z"));
        QCOMPARE(sortedPaths(), QStringList({"Archive/Docs", "Archive/Docs/Reports", "Archive/Docs/Reports/q1.pdf",
                                             "Archive/Docs/notes.txt", "Archive/z.txt", "Other.txt"}));
    }

    // A load large enough to be made on several threads gives every readable row once, the rows that
    // are not plain (a text time, a non-ASCII id) as a single thread reads them, and skips a row whose
    // path cannot be released, with its message. Of two rows of one path, read far apart, the later one
    // gives the object, as a single thread reading in order finds it.
    void largeLoadGivesEveryReadableRow()
    {
        constexpr int files = 40000;
        // One group around the stores saves a commit for each of the 40001 rows.
        QVERIFY(m_database->beginWriteGroup());
        for (int i = 0; i < files; ++i) {
            m_dao->store(file(QStringLiteral("F%1").arg(i), QStringLiteral("dir/f%1.txt").arg(i)), "P", m_setting);
        }
        // Stored last, so it lies some 40000 rows behind the first row for the same path.
        m_dao->store(file("F5-again", "dir/f5.txt"), "P", m_setting);
        QVERIFY(m_database->commitWriteGroup());
        QSqlQuery change(QSqlDatabase::database(DravoDatabase::connectionName));
        QVERIFY(change.exec(QString::fromUtf8("update fs_object set object_id = 'F\u00e9' where object_id = 'F7'")));
        QVERIFY(change.exec("update fs_object set local_mtime = '1700000000000' where object_id = 'F20000'"));
        QVERIFY(change.exec("update fs_object set iv = 'AAAA' where object_id = 'F30000'"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^SensitiveValueFilter::releaseValue: Expecting IV"));
        QTest::ignoreMessage(QtCriticalMsg, "FileObjectDao::load: Failed to load an FsObject because of cryptography "
                                            "failure");
        const QHash<QString, FsObject> objects = m_dao->load(m_setting);
        // 40001 rows were stored; one cannot be released and two share a path, which leaves 39999
        // objects.
        QCOMPARE(objects.size(), files - 1);
        QVERIFY(!objects.contains("dir/f30000.txt"));
        QCOMPARE(objects.value("dir/f7.txt").objectId(), QString::fromUtf8("F\u00e9"));
        QCOMPARE(objects.value("dir/f20000.txt").localMtime(), m_local);
        QCOMPARE(objects.value("dir/f20000.txt").remoteMtime(), m_remote);
        // load() lets the later row win, while loadObject() gives the first one, as
        // keptRowsAnswerAsTheTable shows.
        QCOMPARE(objects.value("dir/f5.txt").objectId(), QStringLiteral("F5-again"));

        // An expected message is used up by its first match, so both are announced again for the
        // second load.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^SensitiveValueFilter::releaseValue: Expecting IV"));
        QTest::ignoreMessage(QtCriticalMsg, "FileObjectDao::load: Failed to load an FsObject because of cryptography "
                                            "failure");
        bool ok = false;
        const QMap<QString, FsObject> ordered = m_dao->loadInPathOrder(m_setting, &ok);
        // ok stays true although one row is skipped: an unreadable path does not make the load a
        // failure.
        QVERIFY(ok);
        QCOMPARE(ordered.size(), objects.size());
        QCOMPARE(ordered.value("dir/f5.txt").objectId(), QStringLiteral("F5-again"));
        for (auto it = ordered.cbegin(); it != ordered.cend(); ++it)
            QCOMPARE(it.value().objectId(), objects.value(it.key()).objectId());
        // Takes the first and last file, two neighbours near the middle and the one before the
        // skipped 30000. The files altered above are left out.
        for (const int i : {0, 1, 16383, 16384, 29999, 39999}) {
            const FsObject object = objects.value(QStringLiteral("dir/f%1.txt").arg(i));
            QCOMPARE(object.objectId(), QStringLiteral("F%1").arg(i));
            QCOMPARE(object.checksum(), QStringLiteral("sum-F%1").arg(i));
            QCOMPARE(object.parentId(), QStringLiteral("P"));
            QCOMPARE(object.type(), FsObject::typeFile);
            QCOMPARE(object.size(), 42);
            QCOMPARE(object.localMtime(), m_local);
        }
    }

    // The moved folder also changes its id from A to B, so its children must name the new parent.
    void movingAFolderRewritesItsSubtree()
    {
        storeTree();
        m_dao->move("B", "A", "Docs", "Archive/Docs", "ARCH", m_setting);
        QCOMPARE(sortedPaths(), QStringList({"Archive/Docs", "Archive/Docs/Reports", "Archive/Docs/Reports/q1.pdf",
                                             "Archive/Docs/notes.txt", "Other.txt"}));
        const QHash<QString, FsObject> objects = m_dao->load(m_setting);
        QCOMPARE(objects.value("Archive/Docs").objectId(), QStringLiteral("B"));
        QCOMPARE(objects.value("Archive/Docs").parentId(), QStringLiteral("ARCH"));
        QCOMPARE(objects.value("Archive/Docs/Reports").parentId(), QStringLiteral("B"));
        QCOMPARE(objects.value("Archive/Docs/notes.txt").parentId(), QStringLiteral("B"));
        // q1.pdf gets a new path but keeps its parent, because Reports moved along under its old
        // id R.
        QCOMPARE(objects.value("Archive/Docs/Reports/q1.pdf").parentId(), QStringLiteral("R"));
        QCOMPARE(objects.value("Other.txt").parentId(), QStringLiteral("ROOT"));
        QVERIFY(m_dao->loadObject("Archive/Docs/Reports/q1.pdf", m_setting).hasPath());
        QVERIFY(!m_dao->loadObject("Docs/Reports/q1.pdf", m_setting).hasPath());
    }

    void movingAFileWithItsOwnId()
    {
        storeTree();
        // Old and new id are the same, as for a move that leaves the id alone; path and parent
        // still have to change, and no second row may appear.
        m_dao->move("N", "N", "Docs/notes.txt", "Other/notes.txt", "ROOT", m_setting);
        const FsObject moved = m_dao->loadObject("Other/notes.txt", m_setting);
        QCOMPARE(moved.objectId(), QStringLiteral("N"));
        QCOMPARE(moved.parentId(), QStringLiteral("ROOT"));
        QCOMPARE(sortedPaths().size(), 5);
    }

    void moveWithoutNewPathChangesNothing()
    {
        storeTree();
        // The dump holds every column, the stored path and its IV included, so it would also show
        // a row that was merely written again with another IV.
        const QString before = sqlite3(databasePath(), "select * from fs_object order by id;");
        m_dao->move("B", "A", "Docs", "", "ARCH", m_setting);
        QCOMPARE(sqlite3(databasePath(), "select * from fs_object order by id;"), before);
    }

    void moveIsUndoneWholeWhenOnePathCannotBeRead()
    {
        storeTree();
        // The report's IV no longer fits: the move must not leave half the subtree moved.
        QVERIFY(run("update fs_object set iv = 'broken' where object_id = 'Q'"));
        const QString before = sqlite3(databasePath(), "select * from fs_object order by id;");
        m_dao->move("B", "A", "Docs", "Archive/Docs", "ARCH", m_setting);
        QCOMPARE(sqlite3(databasePath(), "select * from fs_object order by id;"), before);
    }

    void moveIntoItsOwnSubtreeChangesNothing_data()
    {
        QTest::addColumn<QString>("newParentId");
        // B is the id the folder is about to get, so the folder would become its own parent.
        QTest::newRow("itself under its new id") << "B";
        QTest::newRow("a child") << "R";
        // Q is no direct child of Docs; it is found by following parent ids over more than one
        // step.
        QTest::newRow("a grandchild") << "Q";
    }

    void moveIntoItsOwnSubtreeChangesNothing()
    {
        QFETCH(QString, newParentId);
        storeTree();
        const QString before = sqlite3(databasePath(), "select * from fs_object order by id;");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^FileObjectDao::move: the new parent .* inside"));
        m_dao->move("B", "A", "Docs", "Docs/Reports/Docs", newParentId, m_setting);
        QCOMPARE(sqlite3(databasePath(), "select * from fs_object order by id;"), before);
    }

    // Inside a write group every store call stays atomic on its own, but the file (read here by the
    // sqlite3 program) keeps the state from before the group until the group's commit.
    void writeGroupReachesTheFileOnlyAtItsCommit()
    {
        // Stored before the group opens, so these rows are in the file and form the state that
        // must stay visible there.
        storeTree();
        const QString select = QStringLiteral("select object_id, parent_id from fs_object order by id;");
        const QString before = sqlite3(databasePath(), select);
        QVERIFY(before.contains(QLatin1String("O|ROOT")));
        QVERIFY(m_database->beginWriteGroup());
        QVERIFY(m_database->isWriteGroupOpen());
        m_dao->store(file("X", "x.txt"), "ROOT", m_setting);
        m_dao->remove("Other.txt", m_setting);
        // A move refused half-way is undone alone; the steps before it stay in the group.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^FileObjectDao::move: the new parent .* inside"));
        m_dao->move("B", "A", "Docs", "Docs/Reports/Docs", "R", m_setting);
        m_dao->updateParentId("A2", "A", m_setting);
        QVERIFY(m_database->isWriteGroupOpen());
        // The DAO's own connection sees the open group: x.txt is there, Other.txt is gone, and the
        // refused move left Docs in its place.
        QCOMPARE(sortedPaths(),
                 QStringList({"Docs", "Docs/Reports", "Docs/Reports/q1.pdf", "Docs/notes.txt", "x.txt"}));
        QCOMPARE(m_dao->loadObject("Docs/notes.txt", m_setting).parentId(), QStringLiteral("A2"));
        // sqlite3 runs as a separate process and reads the file, so nothing of the group may show
        // yet.
        QCOMPARE(sqlite3(databasePath(), select), before);

        QVERIFY(m_database->commitWriteGroup());
        QVERIFY(!m_database->isWriteGroupOpen());
        const QString after = sqlite3(databasePath(), select);
        QVERIFY(!after.contains(QLatin1String("O|ROOT")));
        QVERIFY(after.contains(QLatin1String("X|ROOT")));
        QVERIFY(after.contains(QLatin1String("N|A2")));
        // One row was added and one removed, so the number of lines is again 5.
        QCOMPARE(after.count(QLatin1Char('\n')), before.count(QLatin1Char('\n')));
        // Without a group every call commits on its own again.
        m_dao->remove("x.txt", m_setting);
        QVERIFY(!sqlite3(databasePath(), select).contains(QLatin1String("X|ROOT")));
        // Committing with no group open counts as success.
        QVERIFY(m_database->commitWriteGroup());
    }

    void parentCycleEndsTheMove()
    {
        // Two rows naming each other as parent, as a confused server report can leave them.
        m_dao->store(folder("C1", "One"), "C2", m_setting);
        m_dao->store(folder("C2", "One/Two"), "C1", m_setting);
        const QString before = sqlite3(databasePath(), "select * from fs_object order by id;");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^FileObjectDao::move: the new parent .* inside"));
        // C2 is a child of C1, so C1 would land inside itself and the move is refused.
        m_dao->move("C1", "C1", "One", "One/Two/One", "C2", m_setting);
        QCOMPARE(sqlite3(databasePath(), "select * from fs_object order by id;"), before);

        // Moved out under a parent outside the cycle, both rows follow and the cycle is broken.
        m_dao->move("C1", "C1", "One", "Moved", "ROOT", m_setting);
        QCOMPARE(sortedPaths(), QStringList({"Moved", "Moved/Two"}));
        // C2 still names C1, but C1 now hangs on ROOT, so the chain of parents has an end.
        QCOMPARE(m_dao->loadObject("Moved", m_setting).parentId(), QStringLiteral("ROOT"));
    }

    void moveOfAnotherSettingLeavesThisOneAlone()
    {
        storeTree();
        SyncSetting other(8);
        // The same id and path as in setting 7, so nothing but the setting tells the two rows
        // apart.
        m_dao->store(folder("A", "Docs"), "ROOT", other);
        m_dao->move("B", "A", "Docs", "Moved", "X", other);
        QCOMPARE(m_dao->load(other).keys(), QStringList({"Moved"}));
        QCOMPARE(m_dao->loadObject("Docs", m_setting).objectId(), QStringLiteral("A"));
    }

    void updateParentIdRepointsChildren()
    {
        storeTree();
        // The new id comes first, then the old one. Direct children of A are repointed; Docs
        // itself keeps its id A, since its own row is not renamed here.
        m_dao->updateParentId("A2", "A", m_setting);
        const QHash<QString, FsObject> objects = m_dao->load(m_setting);
        QCOMPARE(objects.value("Docs/Reports").parentId(), QStringLiteral("A2"));
        QCOMPARE(objects.value("Docs/notes.txt").parentId(), QStringLiteral("A2"));
        QCOMPARE(objects.value("Docs").objectId(), QStringLiteral("A"));
        // No row has this parent, so the call changes nothing and adds nothing.
        m_dao->updateParentId("Z", "nobody", m_setting);
        QCOMPARE(count("select count(*) from fs_object where parent_id = 'Z'"), 0);
    }

    // Takes back the login made in init() and puts a user without a loaded key in its place. The
    // move would have to release and protect paths again, and has to leave the table as it is when
    // it cannot.
    void moveWithoutTheUsersKeyChangesNothing()
    {
        logOut();
        SyncSetting setting(7);
        QVERIFY(useFreshKey(0));
        // A user whose key is not loaded: the filter's table has no entry for the session's id.
        DravoSession::instance()->setUser(User(777, "carol", "PROD", QDateTime()));
        storeTree();
        // Taken after storeTree(), so the comparison judges the move alone and not what storing
        // does without a key.
        const QString before = sqlite3(databasePath(), "select * from fs_object order by id;");
        m_dao->move("B", "A", "Docs", "Archive/Docs", "ARCH", setting);
        QCOMPARE(sqlite3(databasePath(), "select * from fs_object order by id;"), before);
    }
};

// No test needs a GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFileObjectDao)
#include "tst_fileobjectdao.moc"
