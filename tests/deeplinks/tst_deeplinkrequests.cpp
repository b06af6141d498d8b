// Share-link requests end to end: a synchronised team safe of the fake service, the real database and the
// real share-link client; what goes on the wire, what is refused before it, and what a failed answer shows.
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "DatabaseTestSupport.h"
#include "DeepLinkDialogCloser.h"
#include "DeepLinkRI.h"
#include "DeepLinks.h"
#include "DravoSession.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FsObject.h"
#include "ILockPolicy.h"
#include "LocalService.h"
#include "LockPolicy.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "OptionalCommandLineParametersTO.h"
#include "Request.h"
#include "ServerThrottle.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"

namespace {

// Files and folders have separate endpoints, so the path of a request already shows which of the
// two the client took the object for.
const QString fileEndpoint = LocalService::syncApiPath(QStringLiteral("/files/getFileDeepLink"));
const QString folderEndpoint = LocalService::syncApiPath(QStringLiteral("/files/getFolderDeepLink"));

// The main window reaches the client built over the fixture's stores through this.
class ForwardingDeepLinkRI : public IDeepLinkRI
{
public:
    void postDeepLinkRequestForDeepLink(const QString &fullPathName, Callback<DeepLinkResultTO> callback) override
    {
        if (target)
            target->postDeepLinkRequestForDeepLink(fullPathName, callback);
    }
    // Not owned. The fixture wants a client when it is built, and the real client needs the
    // fixture's stores, so the window gets this forwarder first and the target is filled in
    // afterwards. While it is null, a request is dropped and its callback is not called.
    IDeepLinkRI *target = nullptr;
};

// Answers yes to both questions, so the refusal does not depend on which of them the client asks.
class LockingEverything : public ILockPolicy
{
public:
    bool isSafeLocked(const SyncSetting &) const override { return true; }
    bool isPrivateSpaceLocked() const override { return true; }
};

// Collects instead of keeping the last result, so a callback that ran twice would show as a size
// of 2.
class ResultRecorder : public QObject
{
public:
    void onResult(const Result<DeepLinkResultTO> &result) { results.append(result); }
    QList<Result<DeepLinkResultTO>> results;
};

// translate() returns its source text when no translation is loaded. The placeholder then stays in
// the expected text, just as it does in text the application builds with the same lookup.
QString withAppName(QString text)
{
    return text.replace(QStringLiteral("${APP_NAME}"), QCoreApplication::translate("DeepLinks", "${APP_NAME}"));
}

// The texts below are compared with the label's whole content, so the markup, the &quot; entities
// and the places of the line breaks have to match character for character. Most come in a file and
// a folder version, which lets a test see how the client classified the path.
const QString notInTeamFile = QStringLiteral(
    "## Link cannot be shared via ${APP_NAME}<br /><br />The selected file is located in a folder that is not "
    "synchronized<br />with team safe.<br /><br />Copy the file to a team safe folder and synchronize it.<br />Then "
    "share the file by right-clicking on &quot;Share ${APP_NAME} Link&quot;.");
const QString notInTeamFolder = QStringLiteral(
    "## Link cannot be shared via ${APP_NAME}<br /><br />The selected folder is located in a folder that is not "
    "synchronized<br />with team safe.<br /><br />Copy the folder to a team safe folder and synchronize it.<br />Then "
    "share the folder by right-clicking on &quot;Share ${APP_NAME} Link&quot;.");
const QString localChanges = QStringLiteral(
    "## Changes have not yet been synchronized<br /><br />To create a link for the selected file, this file must be "
    "synchronized with team safe.<br /><br />Then share the file by right-clicking on &quot;Share ${APP_NAME} "
    "Link&quot;.");
const QString neverSyncedFile = QStringLiteral(
    "## File has not yet been synchronized with team safe<br /><br />To create a link for the selected file, this "
    "file must be synchronized with team safe.<br /><br />Then share the file by right-clicking on &quot;Share "
    "${APP_NAME} Link&quot;.");
const QString neverSyncedFolder = QStringLiteral(
    "## Folder has not yet been synchronized with team safe<br /><br />To create a link for the selected folder, this "
    "folder must be synchronized with team safe.<br /><br />Then share the folder by right-clicking on &quot;Share "
    "${APP_NAME} Link&quot;.");
const QString noAccess =
    QStringLiteral("## Access to team safe not possible<br /><br />Please contact the team safe administrator.");
// The second paragraph is worded differently from that of the folder version below, so the two
// cannot be derived from each other by swapping one word.
const QString changedOnServerFile = QStringLiteral(
    "## File was modified or deleted on the server<br /><br />The selected file is located in a folder that is not "
    "synchronized with team safe.<br /><br />Then share the file by right-clicking on &quot;Share ${APP_NAME} "
    "Link&quot;.");
const QString changedOnServerFolder = QStringLiteral(
    "## Folder was modified or deleted on the server<br /><br />To create a link for the selected folder, this folder "
    "must be synchronized with team safe.<br /><br />Then share the folder by right-clicking on &quot;Share "
    "${APP_NAME} Link&quot;.");
const QString noConnection = QStringLiteral(
    "## Connection to the server cannot be established<br /><br />Please try again at a later date.");

// True only when the whole content was written; an existing file is truncated first.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

// All tests share one fixture, one login and one synchronised state, made once in initTestCase().
// Each test therefore has to put back what it changes in settings, safes, files or stored rows, or
// the tests after it start from something else. Requests, scripted replies and the pending path
// are cleared between tests by init().
class TestDeepLinkRequests : public QObject
{
    Q_OBJECT

private:
    // Declared before the fixture, which holds a pointer to it, so that it is destroyed later.
    ForwardingDeepLinkRI m_forward;
    std::unique_ptr<MainWindowFixture> m_fixture;
    DeepLinkRI *m_client = nullptr;
    // This folder mirrors the whole team safe, while m_projectsDir holds only its "/Projects"
    // folder. The same remote plan.txt is therefore present in both, reached through two different
    // settings.
    QTemporaryDir m_teamDir;
    QTemporaryDir m_projectsDir;
    QString m_teamSafeId;
    QString m_alphaSafeId;
    QString m_projectsId;
    QString m_planId;
    QString m_readmeId;
    SyncSetting m_teamSetting;
    DeepLinkDialogCloser m_dialogCloser;

    FakeService &service() { return m_fixture->service(); }
    QString teamPath(const QString &relative) const { return m_teamDir.path() + QLatin1Char('/') + relative; }

    // The fake service also records login, safe list and synchronisation traffic, so only the two
    // share-link endpoints are picked out.
    QList<ReceivedRequest> deepLinkRequests()
    {
        QList<ReceivedRequest> found;
        for (const ReceivedRequest &request : service().receivedRequests()) {
            if (request.path == fileEndpoint || request.path == folderEndpoint)
                found.append(request);
        }
        return found;
    }
    static QJsonObject bodyOf(const ReceivedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

    // Null when there is no box and also when there are several, so waiting for a non-null result
    // means waiting until exactly one exists. Hidden boxes are found too, which is why tests ask
    // for visibility separately.
    MessageBoxDialog *shareBox() const
    {
        QList<MessageBoxDialog *> boxes;
        for (MessageBoxDialog *box : m_fixture->window()->findChildren<MessageBoxDialog *>()) {
            if (box->objectName() == QLatin1String("deepLinkMessageBox"))
                boxes.append(box);
        }
        return boxes.size() == 1 ? boxes.constFirst() : nullptr;
    }
    // Counts hidden boxes as well, which tells the "none" and "several" cases of shareBox() apart.
    int shareBoxCount() const
    {
        int count = 0;
        for (MessageBoxDialog *box : m_fixture->window()->findChildren<MessageBoxDialog *>())
            count += box->objectName() == QLatin1String("deepLinkMessageBox") ? 1 : 0;
        return count;
    }
    // A missing box or label gives an empty text, so a comparison fails with a message instead of
    // crashing.
    static QString boxText(MessageBoxDialog *box)
    {
        QLabel *label = box ? box->findChild<QLabel *>(QStringLiteral("messageText")) : nullptr;
        return label ? label->text() : QString();
    }

    // Posts as the main window does, with the path pending; the result, when one arrives.
    QList<Result<DeepLinkResultTO>> post(const QString &path, bool expectAnswer)
    {
        DeepLinks::setPendingDeepLinkPath(path);
        ResultRecorder recorder;
        m_client->postDeepLinkRequestForDeepLink(path, Callback<DeepLinkResultTO>(&recorder, &ResultRecorder::onResult));
        // On a time-out the QTRY macro executes a plain return, which would not compile in a
        // function that returns a list. The lambda takes that return, and the caller then sees an
        // empty list. Without an expected answer a short wait gives a wrongly sent request time to
        // appear.
        if (expectAnswer)
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!recorder.results.isEmpty(), 20000); }();
        else
            QTest::qWait(50);
        return recorder.results;
    }

    // The callback sets the flag for a failed fetch as well, so true means that an answer came,
    // not that the safes were loaded.
    bool refreshSafes()
    {
        bool done = false;
        m_fixture->fileSafes()->fetchFileSafes(
            Callback<FileSafes>::fromFunction([&done](const Result<FileSafes> &) { done = true; }));
        return QTest::qWaitFor([&done]() { return done; }, 20000);
    }

    bool syncAll()
    {
        // A synchronisation already under way may have started before the caller's changes, so it
        // is waited out and a full one started after it. Each wait has its own limit, and false
        // means that one of them ran out.
        if (!QTest::qWaitFor([this]() { return !m_fixture->scheduler()->isSyncing(); }, 20000))
            return false;
        m_fixture->scheduler()->startFullSync();
        return QTest::qWaitFor([this]() { return !m_fixture->scheduler()->isSyncing(); }, 30000);
    }

    // An empty safe id stands for the team safe. Name and type are copied from the stored safe
    // record, so the safe has to be fetched before this is called. A closing "/" is appended to
    // the folder, and callers recognise a failed add by an id of 0.
    SyncSetting addTeamSetting(const QString &localDir, const QString &remoteDir, const QString &rootFolderId,
                               const QString &safeId = QString())
    {
        const FilesafeTO safe = m_fixture->fileSafes()->getFileSafe(safeId.isEmpty() ? m_teamSafeId : safeId);
        SyncSetting setting;
        setting.setSafeId(safe.safeId);
        setting.setSafeName(safe.safeName);
        setting.setSafeType(safe.safeType);
        setting.setRemoteDir(remoteDir);
        setting.setRootFolderId(rootFolderId);
        setting.setLocalDir(localDir + QLatin1Char('/'));
        m_fixture->syncSettings()->add(setting);
        return setting;
    }

    // Sets one column of the stored rows as an older client or a damaged database may have left it; the value
    // it had before, to put back.
    static QVariant setStored(const QString &table, const QString &column, const QString &where, const QVariant &value)
    {
        // Table, column and condition are put into the SQL text because identifiers cannot be
        // bound; only the value is. The condition must hit exactly one row, otherwise the helper
        // warns, and the returned old value would not restore everything.
        QSqlQuery query(DatabaseTestSupport::connection());
        QVariant before;
        if (query.exec(QStringLiteral("select %1 from %2 where %3").arg(column, table, where)) && query.next())
            before = query.value(0);
        query.prepare(QStringLiteral("update %1 set %2 = :value where %3").arg(table, column, where));
        query.bindValue(QStringLiteral(":value"), value);
        if (!query.exec() || query.numRowsAffected() != 1)
            qWarning("setStored: %s.%s was not set", qPrintable(table), qPrintable(column));
        return before;
    }

    // The relative path has no leading slash, as in "Projects/plan.txt", unlike the paths sent to
    // the service.
    FsObject recorded(const QString &relative)
    {
        return m_fixture->fileObjects()->loadObject(relative, m_teamSetting);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_teamDir.isValid() && m_projectsDir.isValid());
        // The forwarder still has no target here. The order is fixture, client over its stores,
        // then target, and only then the login that may bring requests.
        m_fixture = std::make_unique<MainWindowFixture>(&m_forward);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        m_client = new DeepLinkRI(m_fixture->syncSettings(), m_fixture->fileObjects(), m_fixture->fileSafes(),
                                  DravoSession::instance(), this);
        m_forward.target = m_client;
        FakeFileSafes &safes = service().fileSafes();
        m_teamSafeId = safes.addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Team"));
        m_projectsId = safes.addFolder(m_teamSafeId, QStringLiteral("/Projects"));
        m_planId = safes.addFile(m_teamSafeId, QStringLiteral("/Projects/plan.txt"), "plan");
        m_readmeId = safes.addFile(m_teamSafeId, QStringLiteral("/readme.txt"), "read me");
        m_alphaSafeId = safes.addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Alpha"));

        m_fixture->window()->show();
        QVERIFY(m_fixture->logInWithConsent(false));
        // addTeamSetting() copies from the local safe records, which arrive some time after the
        // login, so the settings can be added only once the team safe is known.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->fileSafes()->getFileSafe(m_teamSafeId).safeId.isEmpty(), 20000);
        m_fixture->scheduler()->setSyncTimer(3600);
        const QString root = service().fileSafes().rootFolderId(m_teamSafeId);
        m_teamSetting = addTeamSetting(m_teamDir.path(), QStringLiteral("/"), root);
        QVERIFY(m_teamSetting.id() != 0);
        // A second setting for a subfolder of the same safe. It has the folder's own id as its
        // root, which lets later tests check that requests still name the root of the safe.
        QVERIFY(addTeamSetting(m_projectsDir.path(), QStringLiteral("/Projects"), m_projectsId).id() != 0);
        QVERIFY(syncAll());
        QVERIFY(QFileInfo(teamPath(QStringLiteral("Projects/plan.txt"))).isFile());
        QVERIFY(QFileInfo(m_projectsDir.filePath(QStringLiteral("plan.txt"))).isFile());
        // Requests are expected to carry recorded object ids, so the record has to agree with the
        // service before the tests can rely on it.
        QCOMPARE(recorded(QStringLiteral("Projects/plan.txt")).objectId(), m_planId);
    }

    void cleanupTestCase()
    {
        // The client works on the fixture's stores and so goes first. Clearing the target then
        // keeps the window, which lives until the fixture is reset, from reaching the deleted
        // client.
        delete m_client;
        m_forward.target = nullptr;
        m_fixture.reset();
    }

    void init()
    {
        service().clearReceivedRequests();
        service().clearScripts();
        service().faults().clear();
        // A path left pending would make the window discard the next one handed to it.
        DeepLinks::setPendingDeepLinkPath(QString());
    }

    void cleanup()
    {
        // A reply with Retry-After, as in the 429 row, can leave a delay running; stopping both
        // timers keeps it from holding up the requests of the next test.
        ServerThrottle::instance().syncDelayTimer()->stop();
        Request::syncDelayTimer()->stop();
        // Boxes are hidden, not deleted, so a later check of visibility can only be met by a box
        // that was shown again.
        for (MessageBoxDialog *box : m_fixture->window()->findChildren<MessageBoxDialog *>())
            box->hide();
    }

    void requestsCarryTheFakesIdsAndPaths_data()
    {
        // The part before the colon chooses the local folder and the rest is the path below it;
        // "team:" alone means the folder itself. The object id is a word that the test translates
        // into the id the fake service gave out.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("objectPath");
        QTest::addColumn<QString>("objectId");
        QTest::newRow("file of a whole-safe folder")
            << QStringLiteral("team:Projects/plan.txt") << fileEndpoint << "/Projects/plan.txt" << "plan";
        QTest::newRow("folder of a whole-safe folder")
            << QStringLiteral("team:Projects") << folderEndpoint << "/Projects" << "projects";
        QTest::newRow("the whole-safe folder itself") << QStringLiteral("team:") << folderEndpoint << "/" << "root";
        QTest::newRow("file of a subfolder setting")
            << QStringLiteral("projects:plan.txt") << fileEndpoint << "/Projects/plan.txt" << "plan";
        // Same object as "team:Projects", but asked for as the setting's own folder its path ends
        // in "/", while as an entry of the whole safe it does not.
        QTest::newRow("the subfolder setting's own folder")
            << QStringLiteral("projects:") << folderEndpoint << "/Projects/" << "projects";
    }
    void requestsCarryTheFakesIdsAndPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, endpoint);
        QFETCH(QString, objectPath);
        QFETCH(QString, objectId);
        const QString base = path.startsWith(QLatin1String("team:")) ? m_teamDir.path() : m_projectsDir.path();
        // "projects:plan.txt" gives "plan.txt" below m_projectsDir. For "team:" the section is
        // empty, and the folder is used without a slash at its end.
        const QString relative = path.section(QLatin1Char(':'), 1);
        const QString local = relative.isEmpty() ? base : base + QLatin1Char('/') + relative;
        const QString root = service().fileSafes().rootFolderId(m_teamSafeId);
        const QString id = objectId == "plan" ? m_planId : objectId == "projects" ? m_projectsId : root;

        const auto results = post(local, true);
        QCOMPARE(results.size(), 1);
        QVERIFY2(results.constFirst().isSuccess(), qPrintable(results.constFirst().message()));
        QCOMPARE(results.constFirst().value().deepLinkId(),
                 service().fileSafes().deepLinks().constLast().deepLinkId);
        const QList<ReceivedRequest> sent = deepLinkRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.constFirst().method, QByteArray("POST"));
        QCOMPARE(sent.constFirst().path, endpoint);
        // The root is that of the safe in every row, also for the subfolder setting whose own root
        // is the Projects folder. Ids are held as text in the tests but go out as numbers, and a
        // quoted id would fail this comparison. The order of the actions matters, the order of the
        // keys does not.
        const QJsonObject expected{
            {"safeObject", QJsonObject{{"safeId", m_teamSafeId.toLongLong()},
                                       {"rootFolderId", root.toLongLong()},
                                       {"id", id.toLongLong()},
                                       {"path", objectPath}}},
            {"actions", QJsonArray{"open", "preview", "download"}}};
        QCOMPARE(bodyOf(sent.constFirst()), expected);
    }

    void refusalsSendNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("folder of a private safe") << "private" << notInTeamFolder;
        QTest::newRow("sibling whose name begins alike") << "sibling" << notInTeamFile;
        QTest::newRow("letters that differ in case") << "case" << notInTeamFolder;
        QTest::newRow("file never synchronised") << "new file" << neverSyncedFile;
        QTest::newRow("folder never synchronised") << "new folder" << neverSyncedFolder;
        QTest::newRow("changed a millisecond later") << "later" << localChanges;
        QTest::newRow("expired safe") << "expired" << noAccess;
        QTest::newRow("unreadable expiry date") << "unreadable expiry" << noAccess;
        QTest::newRow("safe without read right") << "no read right" << noAccess;
        QTest::newRow("locked safe") << "locked" << noAccess;
        QTest::newRow("safe without its root folder id") << "safe root" << noAccess;
        QTest::newRow("setting without its root folder id") << "setting root" << noAccess;
    }
    // The path starts as a file that can be shared, and each kind spoils one condition or picks
    // another path. The refusal can then be put down to that one change.
    void refusalsSendNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QString path = teamPath(QStringLiteral("Projects/plan.txt"));
        // Holds the way back for the chosen kind; kinds that change nothing keep the empty
        // function.
        std::function<void()> undo = [] {};
        // The installed policy is this local object, so the previous one has to be back in place
        // before the function ends.
        LockingEverything locking;
        ILockPolicy *previousPolicy = LockPolicy::current();
        QTemporaryDir scratch;
        if (kind == "private") {
            const SyncSetting privateSetting = m_fixture->addSyncedFolder();
            QVERIFY(privateSetting.id() != 0);
            path = privateSetting.localDir() + QStringLiteral("sub");
            QVERIFY(QDir().mkpath(path));
            undo = [this, privateSetting] { m_fixture->syncSettings()->remove(privateSetting, false); };
        } else if (kind == "sibling") {
            // For a team folder "/tmp/x" this is "/tmp/x2", which a bare prefix comparison would
            // take for a part of it.
            const QString sibling = m_teamDir.path() + QStringLiteral("2");
            QVERIFY(QDir().mkpath(sibling));
            path = sibling + QStringLiteral("/a.txt");
            QVERIFY(writeFile(path, "a"));
            undo = [sibling] { QDir(sibling).removeRecursively(); };
        } else if (kind == "case") {
            // On a disk that distinguishes case this path names nothing. The refusal for something
            // that is not a file uses the folder text, so the expected text is the same on either
            // kind of disk.
            path = m_teamDir.path().toUpper() + QStringLiteral("/Projects");
        } else if (kind == "new file") {
            path = teamPath(QStringLiteral("fresh.txt"));
            QVERIFY(writeFile(path, "fresh"));
            undo = [path] { QFile::remove(path); };
        } else if (kind == "new folder") {
            path = teamPath(QStringLiteral("Fresh"));
            QVERIFY(QDir().mkpath(path));
            undo = [path] { QDir(path).removeRecursively(); };
        } else if (kind == "later") {
            // One millisecond after the recorded time is the smallest change the client has to
            // notice; equalModificationTimeIsAccepted() covers the other side of the limit.
            const QDateTime last = recorded(QStringLiteral("Projects/plan.txt")).localMtime();
            QVERIFY(last.isValid());
            QFile file(path);
            // Opened for reading and writing because setting the file time needs an open file, and
            // this mode leaves the content as it is.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(last.addMSecs(1), QFileDevice::FileModificationTime));
            undo = [path, last] {
                QFile restored(path);
                if (restored.open(QIODevice::ReadWrite))
                    restored.setFileTime(last, QFileDevice::FileModificationTime);
            };
        } else if (kind == "expired" || kind == "unreadable expiry" || kind == "no read right") {
            // The whole record is kept so that expiry date and access can both be put back,
            // whichever of them was changed. "soon" is no date and must be refused like a past
            // one, and "cud" is an access text without "r".
            const QJsonObject before = service().fileSafes().safeRecord(m_teamSafeId);
            if (kind == "expired")
                service().fileSafes().updateSafe(m_teamSafeId, {{"expiry_date", "2020-01-01 00:00:00"}});
            else if (kind == "unreadable expiry")
                service().fileSafes().updateSafe(m_teamSafeId, {{"expiry_date", "soon"}});
            else
                service().fileSafes().setAccess(m_teamSafeId, QStringLiteral("cud"));
            // The client decides from the safes fetched earlier, so a change on the service takes
            // effect only after a refresh. The way back needs a refresh for the same reason.
            QVERIFY(refreshSafes());
            undo = [this, before] {
                service().fileSafes().updateSafe(m_teamSafeId, {{"expiry_date", before.value("expiry_date")},
                                                                {"access", before.value("access")}});
                refreshSafes();
            };
        } else if (kind == "locked") {
            LockPolicy::install(&locking);
            undo = [previousPolicy] { LockPolicy::install(previousPolicy); };
        } else if (kind == "safe root") {
            // The folder setting takes the root of its safe's record, which is gone.
            path = m_projectsDir.filePath(QStringLiteral("plan.txt"));
            const QString where = QStringLiteral("safe_id = '%1'").arg(m_teamSafeId);
            // Only the safe's record loses its root; the setting keeps its own folder id, which
            // must not be used in place of the missing one.
            const QVariant before = setStored("file_safe", "root_folder_id", where, QString());
            undo = [where, before] { setStored("file_safe", "root_folder_id", where, before); };
        } else if (kind == "setting root") {
            const QString where = QStringLiteral("id = %1").arg(m_teamSetting.id());
            const QVariant before = setStored("sync_setting", "root_folder_id", where, QString());
            undo = [where, before] { setStored("sync_setting", "root_folder_id", where, before); };
        }

        const auto results = post(path, false);
        // Undone right after the post and before the checks, because a failed check returns at
        // once and would leave the change to later tests.
        undo();
        // A refusal does not call the callback at all: the user learns of it from the box, and the
        // pending path is freed without an answer.
        QVERIFY(results.isEmpty());
        QVERIFY(deepLinkRequests().isEmpty());
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), QString());
        // The box may appear only when the event loop runs again, so it is waited for.
        QTRY_VERIFY(shareBox());
        QCOMPARE(boxText(shareBox()), withAppName(text));
        QVERIFY(shareBox()->isVisible());
        QCOMPARE(shareBox()->windowTitle(), QStringLiteral("Share link"));
    }

    // A folder stored without its closing "/" still matches by whole names: its own files get their links, a
    // sibling whose name begins alike is not taken for it.
    void folderStoredWithoutItsSlashMatchesWholeNames()
    {
        const QString where = QStringLiteral("id = %1").arg(m_teamSetting.id());
        // Written straight into the table, because addTeamSetting() appends the slash that has to
        // be missing here.
        const QVariant before = setStored("sync_setting", "local_dir", where, m_teamDir.path());
        // A scope guard restores the row even when a check returns early from the function.
        auto restore = qScopeGuard([where, before] { setStored("sync_setting", "local_dir", where, before); });
        const QString sibling = m_teamDir.path() + QStringLiteral("2");
        QVERIFY(QDir().mkpath(sibling + QStringLiteral("/Projects")));
        auto dropSibling = qScopeGuard([sibling] { QDir(sibling).removeRecursively(); });
        // The sibling has the same relative path as a synchronised file. If it were taken for the
        // team folder, a recorded object would be found and a request sent, so the mistake could
        // not hide behind another refusal.
        QVERIFY(writeFile(sibling + QStringLiteral("/Projects/plan.txt"), "plan"));

        QVERIFY(post(sibling + QStringLiteral("/Projects/plan.txt"), false).isEmpty());
        QVERIFY(deepLinkRequests().isEmpty());
        QTRY_VERIFY(shareBox());
        QCOMPARE(boxText(shareBox()), withAppName(notInTeamFile));

        const auto results = post(teamPath(QStringLiteral("Projects/plan.txt")), true);
        QCOMPARE(results.size(), 1);
        QVERIFY2(results.constFirst().isSuccess(), qPrintable(results.constFirst().message()));
        const QList<ReceivedRequest> sent = deepLinkRequests();
        QCOMPARE(sent.size(), 1);
        // The missing slash must not cost or add a character when the local folder is cut off: the
        // remote path is still "/Projects/plan.txt".
        const QJsonObject object = bodyOf(sent.constFirst()).value("safeObject").toObject();
        QCOMPARE(object.value("path").toString(), QStringLiteral("/Projects/plan.txt"));
        QCOMPARE(object.value("id").toVariant().toLongLong(), m_planId.toLongLong());
    }

    void equalModificationTimeIsAccepted()
    {
        const QString path = teamPath(QStringLiteral("Projects/plan.txt"));
        const QDateTime last = recorded(QStringLiteral("Projects/plan.txt")).localMtime();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(last, QFileDevice::FileModificationTime));
        // Closed first, so the file is no longer held open and its time is settled when the client
        // looks at it.
        file.close();
        const auto results = post(path, true);
        QCOMPARE(results.size(), 1);
        QVERIFY(results.constFirst().isSuccess());
        QCOMPARE(deepLinkRequests().size(), 1);
    }

    void decomposedPathMatchesComposedFolder()
    {
        QTemporaryDir parent;
        // The setting stores the name with the single character U+00E9, while the disk and the
        // request use "e" followed by a combining accent. The two are equal only after
        // normalisation.
        const QString composedDir = parent.path() + QStringLiteral("/Caf\u00e9");
        // The disk keeps the name as it is written: the folder is there in the decomposed form only.
        QVERIFY(QDir().mkpath(composedDir.normalized(QString::NormalizationForm_D)));
        const QString root = service().fileSafes().rootFolderId(m_teamSafeId);
        const SyncSetting setting = addTeamSetting(composedDir, QStringLiteral("/"), root);
        QVERIFY(setting.id() != 0);
        const QString decomposed = (composedDir).normalized(QString::NormalizationForm_D);
        // Guards the test itself: if the two forms were the same text, the rest would prove
        // nothing.
        QVERIFY(decomposed != composedDir);
        // The folder itself needs no recorded object: the request goes out for the safe's root.
        const auto results = post(decomposed, false);
        // Removed before the checks so that a failed one does not leave this extra setting behind.
        // The request may still be on its way at this point, hence the waiting comparison that
        // follows.
        m_fixture->syncSettings()->remove(setting, false);
        QTRY_COMPARE(deepLinkRequests().size(), 1);
        QCOMPARE(deepLinkRequests().constFirst().path, folderEndpoint);
        QCOMPARE(bodyOf(deepLinkRequests().constFirst()).value("safeObject").toObject().value("path").toString(),
                 QStringLiteral("/"));
    }

    // Of two team-safe folders that hold the path, the one of the safe whose name sorts first is taken.
    void safeNameSortingFirstWins()
    {
        const QString path = teamPath(QStringLiteral("Projects/plan.txt"));
        // The folder lies inside the team folder, so both settings hold plan.txt.
        const SyncSetting alpha = addTeamSetting(teamPath(QStringLiteral("Projects")), QStringLiteral("/"),
                                                 service().fileSafes().rootFolderId(m_alphaSafeId), m_alphaSafeId);
        QVERIFY(alpha.id() != 0);
        // "Alpha" has never synchronised the file: refused, although "Team" could share it.
        const auto refused = post(path, false);
        m_fixture->syncSettings()->remove(alpha, false);
        QVERIFY(refused.isEmpty());
        QVERIFY(deepLinkRequests().isEmpty());
        QTRY_VERIFY(shareBox());
        QCOMPARE(boxText(shareBox()), withAppName(neverSyncedFile));
        // With "Alpha" gone the same path is shared through "Team", which shows that the refusal
        // came from the choice of setting and not from the file.
        const auto sent = post(path, true);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.constFirst().isSuccess());
    }

    // The second refusal must replace the first box, not add to it. Neither path exists, so both
    // count as folders and the remaining box has the folder text.
    void twoRefusalsLeaveOneBox()
    {
        post(QDir::tempPath() + QStringLiteral("/outside-every-safe-1"), false);
        post(QDir::tempPath() + QStringLiteral("/outside-every-safe-2"), false);
        QTRY_COMPARE(shareBoxCount(), 1);
        QCOMPARE(boxText(shareBox()), withAppName(notInTeamFolder));
    }

    void pathGoneBeforeSendingFreesThePendingPath()
    {
        // A path that maps (the whole-safe folder itself needs no record) but names nothing on the disk.
        QTemporaryDir parent;
        const QString folder = parent.path() + QStringLiteral("/gone");
        QVERIFY(QDir().mkpath(folder));
        const SyncSetting setting =
            addTeamSetting(folder, QStringLiteral("/"), service().fileSafes().rootFolderId(m_teamSafeId));
        // Removed only after the setting was added, so the mapping succeeds and the check just
        // before sending is the one that stops the request.
        QVERIFY(QDir(folder).removeRecursively());
        LogCapture log;
        const auto results = post(folder, false);
        m_fixture->syncSettings()->remove(setting, false);
        QVERIFY(results.isEmpty());
        QVERIFY(deepLinkRequests().isEmpty());
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), QString());
        // contains() on the list compares whole messages, so the leading space is part of what is
        // expected.
        QVERIFY(log.messages.contains(
            QStringLiteral(" DeepLinkRI::postDeepLinkRequestForDeepLink bad file path or object missing")));
    }

    void failedAnswersShowTheirText_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        // Text that some log line has to contain; left empty where the log is not checked.
        QTest::addColumn<QString>("logged");
        QTest::newRow("10904 for a file") << false << "10904" << changedOnServerFile << "";
        // For 10904 the text depends on whether a file or a folder was asked for. The other faults
        // all lead to the connection text.
        QTest::newRow("10904 for a folder") << true << "10904" << changedOnServerFolder << "";
        QTest::newRow("429") << false << "429" << noConnection << "";
        QTest::newRow("error envelope") << false << "envelope" << noConnection << "";
        QTest::newRow("empty body") << false << "empty" << noConnection << "Received empty response";
        QTest::newRow("empty data") << false << "data {}" << noConnection << "Response data: json object is empty";
        QTest::newRow("no deepLinkId") << false << "no id" << noConnection
                                       << "Response data: json object: missing key: 'deepLinkId'";
        QTest::newRow("open a number") << false << "open number" << noConnection
                                       << "Response data: json object: key 'open': value is not a string";
        QTest::newRow("dropped connection") << false << "drop" << noConnection << "";
    }
    void failedAnswersShowTheirText()
    {
        QFETCH(bool, folder);
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        const QString endpoint = folder ? folderEndpoint : fileEndpoint;
        FakeReply reply = FakeReply::success();
        if (fault == "10904")
            reply = FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904);
        else if (fault == "429")
            reply = FakeReply::errorEnvelope(QStringLiteral("TooManyRequests"), 0, 429).withHeader("Retry-After", "1");
        else if (fault == "envelope")
            reply = FakeReply::errorEnvelope(QStringLiteral("InternalError"), 10500);
        else if (fault == "empty")
            reply = FakeReply::raw(QByteArray(), 200, "application/json");
        else if (fault == "data {}")
            reply = FakeReply::success(QJsonObject());
        else if (fault == "no id")
            reply = FakeReply::success({{"url", "https://x/r/#/deep-link/1"}});
        else if (fault == "open number")
            reply = FakeReply::success({{"deepLinkId", "1"}, {"url", "u"}, {"actionUrls", QJsonObject{{"open", 5}}}});
        else if (fault == "drop")
            reply = FakeReply::drop();
        // The network layer sends again over a new connection once when a kept one drops: every try drops.
        if (fault == "drop")
            service().script(endpoint, reply);
        else
            service().scriptOnce(endpoint, reply);

        const QString path = folder ? teamPath(QStringLiteral("Projects")) : teamPath(QStringLiteral("Projects/plan.txt"));
        // A known clipboard content, so the check at the end can show that a failed request does
        // not overwrite what the user had copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        LogCapture log;
        // Through the window, as a second instance hands a path over while the user is logged in.
        m_fixture->window()->onMessageReceived(
            1, OptionalCommandLineParametersTO(QStringLiteral("dl"), path).toJsonString().toUtf8());
        // Waits for a visible box: a hidden one from an earlier test can still be among the
        // window's children with its old text.
        QTRY_VERIFY_WITH_TIMEOUT(shareBox() && shareBox()->isVisible(), 20000);
        QCOMPARE(boxText(shareBox()), withAppName(text));
        // The network layer tries a dropped connection again before it gives up.
        if (fault == "drop")
            QVERIFY(!deepLinkRequests().isEmpty());
        else
            QCOMPARE(deepLinkRequests().size(), 1);
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        if (!logged.isEmpty()) {
            bool found = false;
            for (const QString &line : std::as_const(log.messages))
                found = found || line.contains(logged);
            // The expected text is only part of a log line, so the lines are searched one by one
            // instead of asking the list for an equal entry.
            QVERIFY2(found, qPrintable(logged));
        }
    }

    void timeOutCodeShowsTheConnectionText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<QString>("text");
        QTest::newRow("time-out") << int(ERR_TIMEOUT) << true << noConnection;
        QTest::newRow("network error, folder") << int(ERR_NETWORK_FAILURE) << false << noConnection;
        QTest::newRow("31, folder") << int(ERR_NOT_FOUND) << false << changedOnServerFolder;
    }
    void timeOutCodeShowsTheConnectionText()
    {
        QFETCH(int, code);
        QFETCH(bool, isFile);
        QFETCH(QString, text);
        // Called directly with the code, so the time-out text is covered without waiting for a
        // real time-out. The folder row with a network error shows that the kind of object does
        // not alter the connection text.
        DeepLinks::showRequestError(ErrorCode(code), isFile);
        QTRY_VERIFY(shareBox());
        QCOMPARE(boxText(shareBox()), withAppName(text));
    }

    // Missing action links in either form do not spoil the answer, in contrast to an "open" entry
    // of the wrong type, which failedAnswersShowTheirText() expects to be refused.
    void emptyOrNullActionUrlsAreAccepted_data()
    {
        QTest::addColumn<QJsonValue>("actionUrls");
        QTest::newRow("empty text") << QJsonValue(QString());
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    }
    void emptyOrNullActionUrlsAreAccepted()
    {
        QFETCH(QJsonValue, actionUrls);
        service().scriptOnce(fileEndpoint,
                             FakeReply::success({{"deepLinkId", "abc"}, {"url", "u"}, {"actionUrls", actionUrls}}));
        const auto results = post(teamPath(QStringLiteral("Projects/plan.txt")), true);
        QCOMPARE(results.size(), 1);
        QVERIFY2(results.constFirst().isSuccess(), qPrintable(results.constFirst().message()));
        QCOMPARE(results.constFirst().value().deepLinkId(), QStringLiteral("abc"));
    }

    // A second path handed over while one waits is dropped; once the first is answered, paths are taken again.
    void secondPathWhilePendingIsDiscarded()
    {
        const QString first = teamPath(QStringLiteral("Projects/plan.txt"));
        const QString second = teamPath(QStringLiteral("readme.txt"));
        // Logged out, the window cannot send the first path yet, so it stays pending while the
        // second arrives.
        m_fixture->logOut();
        auto message = [](const QString &path) {
            return OptionalCommandLineParametersTO(QStringLiteral("dl"), path).toJsonString().toUtf8();
        };
        m_fixture->window()->onMessageReceived(1, message(first));
        m_fixture->window()->onMessageReceived(1, message(second));
        // Gives both messages time to cause a request, so that the empty list below means
        // something.
        QTest::qWait(100);
        QVERIFY(deepLinkRequests().isEmpty());
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), first);
        // The closer counts over the whole run, so only a rise above this value shows that a new
        // dialog was opened and closed.
        const int closedBefore = m_dialogCloser.closedCount();
        QVERIFY(m_fixture->logInWithConsent(false));
        QTRY_COMPARE_WITH_TIMEOUT(deepLinkRequests().size(), 1, 20000);
        QCOMPARE(deepLinkRequests().constFirst().path, fileEndpoint);
        // The id tells which path was sent after the login: that of plan.txt, not of the discarded
        // readme.txt.
        QCOMPARE(bodyOf(deepLinkRequests().constFirst()).value("safeObject").toObject().value("id").toInteger(),
                 m_planId.toLongLong());
        // The pending path is checked only after the dialog of the first answer is closed, when
        // the first request has been dealt with completely.
        QTRY_VERIFY_WITH_TIMEOUT(m_dialogCloser.closedCount() > closedBefore, 20000);
        QCOMPARE(DeepLinks::pendingDeepLinkPath(), QString());
        // The same path that was dropped before is now accepted, which brings the total to 2. The
        // short wait afterwards would reveal a third request from the earlier, discarded message.
        m_fixture->window()->onMessageReceived(1, message(second));
        QTRY_COMPARE_WITH_TIMEOUT(deepLinkRequests().size(), 2, 20000);
        QTest::qWait(100);
        QCOMPARE(deepLinkRequests().size(), 2);
    }
};

// The application object comes first because the fixture creates widgets, and the test object is
// declared last so that it is destroyed before the application.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestDeepLinkRequests test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deeplinkrequests.moc"
