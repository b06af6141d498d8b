#pragma once

#include "ClientVersionTO.h"
#include "ErrorCode.h"
#include "Result.h"

#include <QObject>
#include <functional>

class ClientConfig;
class DravoSession;
class ServerList;

// Asks the server which client versions it supports, reports an upgrade and stores the version that
// ran successfully. A failed check is retried after the retry interval while nobody logs in.
class ClientVersionCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultRetryIntervalMs = 5000;

    ClientVersionCheck(DravoSession *session, ServerList *servers, ClientConfig *config, QObject *parent = nullptr);

    void setRetryInterval(int milliseconds) { m_retryIntervalMs = milliseconds; }
    // Whether a retry may run; without one, retries go on until a check succeeds.
    void setIdleCheck(std::function<bool()> isIdle) { m_isIdle = std::move(isIdle); }

    bool isRunning() const { return m_running; }
    bool isUpgradeRequired() const { return m_upgradeRequired; }

public slots:
    void getClientVersion();
    void on_getClientVersion(const Result<ClientVersionTO> &result);
    void doGetClientVersionRetry();

signals:
    // True: the running version is no longer supported.
    void newClientAvailable(bool upgradeRequired);
    void connectionStarted();
    void connectionFailed(ErrorCode code);

private:
    void sendRequest();

    DravoSession *m_session;
    ServerList *m_servers;
    ClientConfig *m_config;
    int m_retryIntervalMs = defaultRetryIntervalMs;
    std::function<bool()> m_isIdle;
    bool m_running = false;
    bool m_upgradeRequired = false;
};
