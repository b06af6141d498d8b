/*
 * Runs one version check at a time against the selected server and repeats it on a timer until it
 * succeeds or the idle check stops it. A request sent by getClientVersion or by a retry comes back
 * in on_getClientVersion, which either schedules the next retry or compares versions, emits the
 * outcome and stores the running version. m_running covers the whole cycle, waiting time included,
 * so a second call cannot start a parallel chain of retries.
 */
#include "ClientVersionCheck.h"

#include "ClientConfig.h"
#include "DravoSession.h"
#include "ServerList.h"
#include "StringUtil.h"

#include <QTimer>

ClientVersionCheck::ClientVersionCheck(DravoSession *session, ServerList *servers, ClientConfig *config,
                                       QObject *parent)
    : QObject(parent), m_session(session), m_servers(servers), m_config(config)
{
}

void ClientVersionCheck::getClientVersion()
{
    if (m_running) {
        qInfo("DravoApplication::getClientVersion - already ongoing");
        return;
    }
    m_running = true;
    m_session->setServer(m_servers->selectedServer());
    emit connectionStarted();
    sendRequest();
}

void ClientVersionCheck::sendRequest()
{
    m_session->getClientVersion(Callback<ClientVersionTO>(this, &ClientVersionCheck::on_getClientVersion), true);
}

void ClientVersionCheck::on_getClientVersion(const Result<ClientVersionTO> &result)
{
    qInfo(" DravoApplication::on_getClientVersion");
    if (!result.isSuccess()) {
        qInfo("DravoApplication::on_getClientVersion: failed to get remote version info: %s",
              qUtf8Printable(result.message()));
        emit connectionFailed(result.errorCode());
        // m_running stays true during the wait. The timer is tied to this object, so destroying it
        // cancels the pending retry.
        QTimer::singleShot(m_retryIntervalMs, this, &ClientVersionCheck::doGetClientVersionRetry);
        return;
    }
    m_running = false;
    const ClientVersionTO &version = result.value();
    const QString running = m_config->appVersion;
    qInfo("DravoApplication::on_getClientVersion: current: %s latest: %s compatible: %s", qUtf8Printable(running),
          qUtf8Printable(version.version_latest()), qUtf8Printable(version.version_compatible()));
    IAppConfig *settings = m_config->appConfig();
    // The stricter test comes first: running 4.0 with compatible 5.0 and latest 6.0 emits true and
    // skips the second branch, while compatible 3.0 emits false, provided the update setting is
    // on.
    if (StringUtil::isBaseVersionHigher(version.version_compatible(), running)) {
        qInfo("DravoApplication::on_getClientVersion: Version not supported");
        m_upgradeRequired = true;
        emit newClientAvailable(true);
    } else if (StringUtil::isBaseVersionHigher(version.version_latest(), running)) {
        qInfo("DravoApplication::on_getClientVersion: New Version available");
        if (settings->value(QStringLiteral("app/check_updates"), true).toBool())
            emit newClientAvailable(false);
    }
    // Reached after each successful reply, even when an upgrade is required; a failed check leaves
    // the stored values as they were.
    settings->setValue(QStringLiteral("app/last_version"), running, true);
    settings->setValue(QStringLiteral("app/last_stage"), m_config->devstage, true);
    emit m_session->serverConnectionConfirmed();
}

void ClientVersionCheck::doGetClientVersionRetry()
{
    if (m_isIdle && !m_isIdle()) {
        qInfo("DravoApplication::doGetClientVersionRetry - no retry as already logged in or login/logout in progress");
        // Ends the cycle, so that a later getClientVersion starts a new one instead of returning
        // early.
        m_running = false;
        return;
    }
    qInfo("DravoApplication::doGetClientVersionRetry - retrying");
    m_session->resetSession(false);
    // The selection is read again, so a server chosen during the wait is used for this retry.
    m_session->setServer(m_servers->selectedServer());
    emit connectionStarted();
    sendRequest();
}
