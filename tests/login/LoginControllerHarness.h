/*
 * Builds a complete login controller for tests and replaces what surrounds it with doubles that
 * record calls or return preset answers. LoginControllerHarness creates the database, the data
 * access objects, the cleaner, the server list and the biometric configuration in dependency
 * order, then hands pointers to them to the controller. A test sets the public fields of the
 * doubles, calls start(), types credentials and waits for a named state. It then reads the
 * recorded calls, counters and requests. Biometric answers arrive through the event loop, so the
 * test has to keep it running, for example with waitForState().
 */
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

#include "BiometricConfig.h"
#include "BriselLoginController.h"
#include "DatabaseTestSupport.h"
#include "DravoDBcleaner.h"
#include "FakeClock.h"
#include "IApplicationController.h"
#include "IApplicationServices.h"
#include "IBiometricAuthImpl.h"
#include "IGermanWordList.h"
#include "ILocalDataRemover.h"
#include "ILoginDialogs.h"
#include "LoginController.h"
#include "LoginFixture.h"
#include "LoginProcess.h"
#include "RecordingLoginView.h"
#include "SensitiveValueFilter.h"
#include "ServerEntry.h"
#include "ServerList.h"
#include "SyncSetting.h"
#include "SyncSettingsDao.h"
#include "UserCredUtil.h"
#include "UserDao.h"

// The application as the login reaches it, writing down what it is asked.
class RecordingApplication : public IApplicationController, public IApplicationServices
{
public:
    void enableDebugAccess() override { calls << QStringLiteral("enableDebugAccess"); }
    void disableDebugAccess() override { calls << QStringLiteral("disableDebugAccess"); }
    bool isVersionCheckRunning() override { return false; }
    void getClientVersion() override { calls << QStringLiteral("getClientVersion"); }
    // Plain queries such as this one return a preset field and leave no entry in calls, so the log
    // holds only requests that tell the application to do something.
    IDravoDBcleaner *getDBcleaner() override { return cleaner; }
    QWidget *getMainWindow() override { return mainWindow; }
    bool isUpgradeRequired() override { return upgradeRequired; }
    void setStatusMessage(const QString &message) override { calls << QStringLiteral("setStatusMessage:") + message; }
    void closeAddSettingView() override { calls << QStringLiteral("closeAddSettingView"); }
    void raiseMainWindow() override { calls << QStringLiteral("raiseMainWindow"); }
    bool setPrivateSafeUsesTarvekFlag(bool flag) override
    {
        // The flag is written as a number, so true is logged as "tarvekFlag:1" and false as
        // "tarvekFlag:0".
        calls << QStringLiteral("tarvekFlag:%1").arg(flag);
        return true;
    }

    QStringList calls;
    IDravoDBcleaner *cleaner = nullptr;
    QWidget *mainWindow = nullptr;
    bool upgradeRequired = false;
};

// Stands in for a modal dialog without opening a window or an event loop: exec() runs the hook
// synchronously and then returns the fixed answer. The safes go straight to the list behind
// m_shown, which must outlive the dialog.
class ScriptedResetDialog : public IResetDialog
{
public:
    ScriptedResetDialog(int answer, QList<SyncSetting> *shown, std::function<void()> whileOpen)
        : m_answer(answer), m_shown(shown), m_whileOpen(std::move(whileOpen))
    {
    }
    void setSafes(const QList<SyncSetting> &safes) override { *m_shown = safes; }
    int exec() override
    {
        if (m_whileOpen)
            m_whileOpen();
        return m_answer;
    }

private:
    int m_answer;
    QList<SyncSetting> *m_shown;
    std::function<void()> m_whileOpen;
};

// The reset dialog and the password dialog, answered by the test.
class ScriptedDialogs : public ILoginDialogs
{
public:
    std::unique_ptr<IResetDialog> createResetDialog(QWidget *) override
    {
        ++resetDialogs;
        // The answer and the hook are copied at this moment, so changing resetAnswer while the
        // dialog is open affects only the next one. shownSafes is passed by address and therefore
        // still holds the list after the dialog is destroyed.
        return std::make_unique<ScriptedResetDialog>(resetAnswer, &shownSafes, whileResetOpen);
    }
    bool askUnlockPassword(QWidget *, QString &password) override
    {
        ++passwordDialogs;
        // An empty unlockPassword plays the user cancelling: the caller's password stays untouched
        // and false is returned, yet the dialog has already been counted.
        if (unlockPassword.isEmpty())
            return false;
        password = unlockPassword;
        return true;
    }

    int resetAnswer = 0;
    int resetDialogs = 0;
    std::function<void()> whileResetOpen;
    int passwordDialogs = 0;
    QString unlockPassword;
    QList<SyncSetting> shownSafes;
};

// The word list, counted.
class CountingWordList : public IGermanWordList
{
public:
    bool isGermanDictionaryLoaded() override { return loaded; }
    int loadGermanDictionary(const QString &base64) override
    {
        ++loads;
        loaded = true;
        // Returns the number of pieces between line feeds, empty ones included: decoded text
        // "a\nb" gives 2, and "a\nb\n" gives 3.
        return QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1())).split(QLatin1Char('\n')).size();
    }
    bool loaded = false;
    int loads = 0;
};

// Local folders of the reset, written down instead of deleted.
class RecordingLocalDataRemover : public ILocalDataRemover
{
public:
    bool decryptCopiesWithUnheldFiles(DravoDatabase *, QWidget *) override
    {
        ++decryptionChecks;
        return true;
    }
    // Always empty, so removed fills up only when the caller passes copies it obtained some other
    // way.
    LocalCopies getPaths(DravoDatabase *, bool) override { return {}; }
    QStringList removeLocalData(const LocalCopies &copies) override
    {
        for (const LocalCopy &copy : copies)
            removed << copy.folder;
        return {};
    }
    QStringList removed;
    int decryptionChecks = 0;
};

// A biometric platform whose answers come from a worker thread, as the real tasks' do.
class ScriptedBiometricAuthImpl : public IBiometricAuthImpl
{
public:
    void authenticate(BiometricAuthType, const QString &) override
    {
        ++authentications;
        // Copied on the calling thread, so the worker never reads the member and a later change to
        // nextResult cannot alter an answer already under way.
        const BiometricAuthResult result = nextResult;
        // The answer is made on the worker; the finished signal, queued to this object, carries it to the
        // main thread, and never reaches an implementation that is gone.
        auto *answer = new BiometricAuthResult(Other);
        QThread *worker = QThread::create([answer, result]() { *answer = result; });
        connect(worker, &QThread::finished, this, [this, answer]() { emit authenticationCompleted(*answer); });
        // The worker object lives in the thread that created it, so this slot is queued there as
        // well, behind the one connected above; the answer is thus read before it is freed. With
        // the worker as context, the cleanup still runs if this object has been destroyed
        // meanwhile.
        connect(worker, &QThread::finished, worker, [worker, answer]() {
            delete answer;
            worker->deleteLater();
        });
        worker->start();
    }
    bool isAvailable(BiometricAuthType) override { return available; }
    // Only counts; an authentication already started still delivers its answer.
    void close() override { ++closes; }

    bool available = true;
    BiometricAuthResult nextResult = Success;
    int authentications = 0;
    int closes = 0;
};

// A whole login against the fake: real process, session, database and credential store, a recording
// view and the application, dialogs and word list answered by the test (or the given word list).
struct LoginControllerHarness
{
    explicit LoginControllerHarness(bool bankEdition = false, IGermanWordList *words = nullptr)
    {
        // Queued connections and signal spies need the type registered to carry an ErrorCode
        // argument.
        qRegisterMetaType<ErrorCode>("ErrorCode");
        DeviceInfo::setCurrent(LoginFixture::device());
        database = DatabaseTestSupport::openFreshDatabase();
        users = std::make_unique<UserDao>(database.get());
        syncSettings = std::make_unique<SyncSettingsDao>(database.get());
        CleanerPeers peers;
        // Points the cleaner at the recording remover, so folders it is asked to delete end up in
        // localData.removed.
        peers.localDataRemover = &localData;
        cleaner = std::make_unique<DravoDBcleaner>(database.get(), peers);
        application.cleaner = cleaner.get();
        ServerEntry entry(QString::fromLatin1(LoginFixture::serverId), QStringLiteral("test"), QStringLiteral("Fake"),
                          fixture.fake().baseUrl(), QString(), true);
        servers = std::make_unique<ServerList>(QJsonArray{entry.toJsonObject()}, settings());
        servers->selectServer(servers->entryAt(0), false);
        // The raw pointer is kept so that tests can script the answers; the harness itself never
        // deletes it.
        biometricImpl = new ScriptedBiometricAuthImpl;
        biometric = std::make_unique<BiometricConfig>(&credentials, &fixture.service.session(), nullptr, biometricImpl);
        auto *process = new LoginProcess(nullptr, users.get(), &credentials, &fixture.service.session());
        LoginControllerServices services;
        services.application = &application;
        // With a word list supplied by the caller, the counters in wordList stay at zero. That
        // list is not owned here and must outlive the controller.
        services.germanWordList = words ? words : &wordList;
        services.dialogs = &dialogs;
        services.clock = &clock;
        // Set before the controller is built, so that it starts from the present time; afterwards
        // the test moves the clock.
        clock.set(QDateTime::currentDateTime());
        if (bankEdition)
            controller = std::make_unique<BriselLoginController>(
                process, servers.get(), users.get(), syncSettings.get(), &credentials, &fixture.service.session(),
                &application, biometric.get(), &keyFilter, services);
        else
            controller = std::make_unique<LoginController>(process, servers.get(), users.get(), syncSettings.get(),
                                                           &credentials, &fixture.service.session(), &application,
                                                           biometric.get(), &keyFilter, services);
    }
    ~LoginControllerHarness()
    {
        // Members are destroyed only after this body has run, so without the explicit reset the
        // controller would still exist when the connection is dropped.
        controller.reset();
        DatabaseTestSupport::dropConnection();
    }

    static IAppConfig *settings() { return ClientConfig::instance()->appConfig(); }
    ISession &session() { return fixture.service.session(); }
    FakeLoginAccount &account() { return fixture.account(); }
    QString state() { return controller->context().currentStateName(); }
    // The reference points into the controller and is valid only as long as it lives.
    LoginModel &model() { return controller->context().model(); }

    // Attaches the view and lets the server confirm the connection, as at start-up.
    void start()
    {
        controller->setLoginView(&view);
        // Emitted by hand, so start() itself waits for no server reply. The view is attached
        // first, so that reactions to the signal already have one to update.
        emit session().serverConnectionConfirmed();
    }
    void typeCredentials(const QString &password = QString::fromLatin1(LoginFixture::password))
    {
        controller->userNameChanged(QString::fromLatin1(LoginFixture::accountName));
        controller->passwordChanged(password);
    }
    bool waitForState(const QString &name, int timeoutMs = 60000)
    {
        // Processes events while waiting, which lets queued answers arrive. The state is only
        // sampled between rounds, so one that is passed through quickly can be missed; a timeout
        // returns false.
        return QTest::qWaitFor([&]() { return state() == name; }, timeoutMs);
    }
    bool userRowExists()
    {
        User user;
        // Starts as false, so a lookup that leaves it untouched counts as no row. The name is
        // lower-cased for the search, and the loaded user is discarded.
        bool found = false;
        users->loadUser(QString::fromLatin1(LoginFixture::accountName).toLower(),
                        QString::fromLatin1(LoginFixture::serverId), user, found);
        return found;
    }
    int requestsTo(const QString &path)
    {
        int n = 0;
        for (const ReceivedRequest &request : fixture.fake().receivedRequests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    // Declaration order matters: members are destroyed in reverse, so the fixture with its session
    // and fake server goes last, and the data access objects and the cleaner go before the
    // database they point to.
    LoginFixture fixture;
    UserCredUtil credentials;
    std::unique_ptr<DravoDatabase> database;
    std::unique_ptr<UserDao> users;
    std::unique_ptr<SyncSettingsDao> syncSettings;
    RecordingLocalDataRemover localData;
    std::unique_ptr<DravoDBcleaner> cleaner;
    std::unique_ptr<ServerList> servers;
    SensitiveValueFilter keyFilter;
    RecordingApplication application;
    ScriptedDialogs dialogs;
    CountingWordList wordList;
    FakeClock clock;
    ScriptedBiometricAuthImpl *biometricImpl = nullptr;
    std::unique_ptr<BiometricConfig> biometric;
    RecordingLoginView view;
    std::unique_ptr<LoginController> controller;
};
