#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ApplicationLog.h"
#include "BrandApplicationNames.h"
#include "BriselLockPolicy.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DravoApplication.h"
#include "DravoSession.h"
#include "FakeService.h"
#include "LockPolicy.h"
#include "LoopbackSession.h"
#include "OptionalCommandLineParametersTO.h"
#include "ServerList.h"
#include "SyncSetting.h"

// The bank edition's start: its lock policy is current before any sync setting exists, and it asks
// the service after a login.
class TestBriselStart : public QObject
{
    Q_OBJECT
public:
    TestBriselStart(DravoApplication *application, FakeService *service)
        : m_application(application), m_service(service)
    {
    }

private:
    DravoApplication *m_application;
    FakeService *m_service;

private slots:
    void startInstallsThePolicyThatAsksAfterALogin()
    {
        QVERIFY(!LockPolicy::current()->isPrivateSpaceLocked());
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        auto *policy = dynamic_cast<BriselLockPolicy *>(LockPolicy::current());
        QVERIFY(policy);
        SyncSetting privateSetting(1);
        privateSetting.setSafeType(QStringLiteral("PRIVATE"));
        SyncSetting teamSetting(2);
        teamSetting.setSafeType(QStringLiteral("TEAM"));
        QVERIFY(privateSetting.isLocked());
        QVERIFY(!teamSetting.isLocked());

        // What LoginController::loggedIn sets off in this edition.
        m_service->clearReceivedRequests();
        QSignalSpy changed(policy, &BriselLockPolicy::lockStateChanged);
        policy->on_login();
        QVERIFY(changed.wait(20000));
        bool asked = false;
        for (const ReceivedRequest &request : m_service->receivedRequests())
            asked |= request.path == FakeService::syncApiPath(QStringLiteral("/account/getPrivateSpaceLocked"));
        QVERIFY(asked);
        QVERIFY(!policy->isPrivateSpaceLocked());
        QVERIFY(!privateSetting.isLocked());

        // A second start keeps the one policy.
        QVERIFY(m_application->initApp(OptionalCommandLineParametersTO()));
        QCOMPARE(LockPolicy::current(), static_cast<ILockPolicy *>(policy));
    }
};

int main(int argc, char **argv)
{
    static ConfigManager config;
    config.load(QStringLiteral(":/config.json"));
    config.writeString(QStringLiteral("brand/brand"), QStringLiteral("brisel"));
    setBrandApplicationNames(config);
    ConfigManager core;
    core.load(QStringLiteral(":/core.json"));
    config.writeString(QStringLiteral("core/appVersion"), core.readString(QStringLiteral("brand/appVersion")));
    ClientConfig::create(&config);
    ApplicationLog log(ClientConfig::instance());
    DravoApplication application(&log, ClientConfig::instance(), argc, argv);
    QTemporaryDir certificates;
    FakeService service;
    if (!service.start(certificates.filePath(QStringLiteral("certificates"))))
        qFatal("fake service: %s", qPrintable(service.errorString()));
    LoopbackSession::trustCaCertificate(service.certificates().caCertificate());
    application.getServerList()->setCustomUrl(service.baseUrl());
    TestBriselStart test(&application, &service);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_briselstart.moc"
