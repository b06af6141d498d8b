#pragma once

#include <QTemporaryDir>
#include <QtTest>

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "FakeService.h"
#include "LoopbackSession.h"
#include "Request.h"
#include "ServiceFixture.h"
#include "ServerEntry.h"
#include "TestSettingsStore.h"

// The process set up as the program does before it first uses the session: the brand
// configuration, the settings store, and a running fake service whose CA is trusted.
class SessionTestSetup
{
public:
    bool start()
    {
        nameSettingsStore();
        static ConfigManager tree;
        tree.load(QStringLiteral(":/config.json"));
        ConfigManager core;
        core.load(QStringLiteral(":/core.json"));
        tree.writeString(QStringLiteral("core/appVersion"), core.readString(QStringLiteral("brand/appVersion")));
        ClientConfig::create(&tree);
        if (!m_folder.isValid() || !service.start(m_folder.filePath(QStringLiteral("certificates"))))
            return false;
        // Sessions take the default TLS configuration when they are created.
        LoopbackSession::trustCaCertificate(service.certificates().caCertificate());
        server = ServerEntry(QStringLiteral("CUSTOM"), QStringLiteral("CUSTOM"), QStringLiteral("Custom"),
                             service.baseUrl(), QString(), false);
        return true;
    }

    int requestsOn(const QString &path) const
    {
        int count = 0;
        for (const ReceivedRequest &request : service.receivedRequests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    // Sends a GET through the session and waits for its one result.
    static Result<Nothing> get(ISession &session, const QString &path)
    {
        ResultRecorder<Nothing> recorder;
        Request::get(path)->execute<Nothing>(&session, Callback<Nothing>(&recorder, &ResultRecorder<Nothing>::onResult));
        if (!recorder.waitForResult(20000))
            return Result<Nothing>(ERR_INTERNAL_ERROR, QStringLiteral("no result"));
        return recorder.last();
    }

    FakeService service;
    ServerEntry server;

private:
    QTemporaryDir m_folder;
};
