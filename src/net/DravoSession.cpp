/*
 * Holds the state of one client session: server, user, tokens, TLS configuration, and the network
 * manager with its cookie jar. Finished requests report through requestSuccessful() and
 * requestFailed(), which settle pending proxy credentials and decide whether a failure starts a
 * session check; the check's outcome leaves as a signal. Proxy challenges run through a small
 * state machine that tries stored credentials first, then asks the user, and stores typed ones
 * once a request has succeeded with them. resetSession() swaps the manager for a new one and
 * restarts that state machine, while endNetwork() deletes the managers for good, after which the
 * manager pointer is null.
 */
#include "DravoSession.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOperatingSystemVersion>
#include <QtDebug>

#include "ClientConfig.h"
#include "NetProxy.h"
#include "Request.h"
#include "ServerEntry.h"
#include "SslUtil.h"
#include "TrackingCookieJar.h"

namespace {
DravoSession *sessionInstance = nullptr;
// Lives outside the object, so a session created after another was destroyed goes on counting
// instead of starting at 0 again.
int resetCount = 0;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

QString apiVersionText()
{
    return QString::number(ClientConfig::instance()->apiVersion);
}
} // namespace

DravoSession *DravoSession::instance()
{
    if (!sessionInstance) {
        sessionInstance = new DravoSession();
        qInfo() << "DravoSession::instance: new DravoSession" << static_cast<void *>(sessionInstance);
        // The session lives as long as the process, but its network must end with the application: a manager's
        // thread still carrying a request while the process takes down the TLS backend reads freed memory.
        static bool endRegistered = false;
        // The routine is registered once per process, even if the session is destroyed and created
        // again. It looks up sessionInstance when it runs, so it reaches whichever session exists
        // then, or does nothing when there is none.
        if (!endRegistered) {
            qAddPostRoutine([]() {
                if (sessionInstance)
                    sessionInstance->endNetwork();
            });
            endRegistered = true;
        }
    }
    return sessionInstance;
}

DravoSession::DravoSession() : m_sslConfiguration(QSslConfiguration::defaultConfiguration())
{
    qInfo() << "DravoSession::DravoSession" << static_cast<void *>(this);
    createNetworkAccessManager(new TrackingCookieJar());
    // TlsV1_2 selects exactly that version; it is not the "or later" variant. The configuration
    // serves the early connection in setServer() and whoever asks sslConfiguration().
    m_sslConfiguration.setProtocol(QSsl::TlsV1_2);
    qInfo() << "DravoSession::DravoSession ca certs:" << m_sslConfiguration.caCertificates().size();
    SessionContext::install(this);
}

DravoSession::~DravoSession()
{
    // Another context may have been installed since, and it must stay in place; the entry is
    // cleared just when it still points here.
    if (SessionContext::current() == this)
        SessionContext::install(nullptr);
    if (sessionInstance == this)
        sessionInstance = nullptr;
    endNetwork();
    delete m_pendingProxyCredentials;
    qInfo() << "DravoSession::~DravoSession" << static_cast<void *>(this);
}

// Can be called more than once: the exit routine and the destructor both come here, and a second
// call finds an empty list and a null manager. Afterwards setServer() no longer connects and
// resetSession() stops early. The retired managers are held by QPointer because their deferred
// deletion may already have run, in which case the delete acts on null and does nothing.
void DravoSession::endNetwork()
{
    // A manager deletes its requests (its children) with their replies, and waits for its own thread to end.
    for (const QPointer<QNetworkAccessManager> &retired : std::as_const(m_retiredManagers))
        delete retired.data();
    m_retiredManagers.clear();
    if (!m_networkAccessManager)
        return;
    qInfo("DravoSession::endNetwork: open requests are dropped");
    delete m_networkAccessManager;
    m_networkAccessManager = nullptr;
}

int DravoSession::sessionNumber()
{
    return resetCount;
}

// Overwrites m_networkAccessManager without deleting the previous one, so the caller must have
// retired that first, as resetSession() does. The manager becomes the jar's parent and deletes it
// with itself. The object name carries the reset count: after the third reset it is "NAM-s3",
// which is why the count has to be raised before this call.
void DravoSession::createNetworkAccessManager(TrackingCookieJar *jar)
{
    auto *manager = new QNetworkAccessManager();
    manager->setCookieJar(jar);
    manager->setObjectName(QStringLiteral("NAM-s%1").arg(resetCount));
    jar->setParent(manager);
    connect(jar, &TrackingCookieJar::setCookieJsessionidReceived, this, &DravoSession::on_setCookieJsessionidReceived,
            Qt::UniqueConnection);
    connect(manager, &QNetworkAccessManager::sslErrors, this, &DravoSession::on_networkAccessManagerSslErrors,
            Qt::UniqueConnection);
    connect(manager, &QNetworkAccessManager::authenticationRequired, this,
            &DravoSession::on_serverAuthenticationRequired, Qt::UniqueConnection);
    connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &DravoSession::on_proxyAuthenticationRequired, Qt::UniqueConnection);
    m_networkAccessManager = manager;
}

QString DravoSession::baseUrl()
{
    return m_server ? m_server->url() : QString();
}

// The pointer is good until the next resetSession(), which puts another manager in its place, and
// is null after endNetwork(). Fetch it anew rather than keeping it.
QNetworkAccessManager *DravoSession::networkAccessManager()
{
    return m_networkAccessManager;
}

QSslConfiguration DravoSession::sslConfiguration()
{
    return m_sslConfiguration;
}

void DravoSession::setXsrfToken(QByteArray token)
{
    m_xsrfToken = token;
}

QByteArray DravoSession::xsrfToken()
{
    return m_xsrfToken;
}

QByteArray DravoSession::sessionKey()
{
    return m_sessionKey;
}

void DravoSession::setSessionKey(QByteArray key)
{
    m_sessionKey = key;
}

QString DravoSession::serverPrefix()
{
    return m_server ? m_server->prefix() : QString();
}

QString DravoSession::serverPrefix() const
{
    return m_server ? m_server->prefix() : QString();
}

QString DravoSession::userServerId() const
{
    // The account name, not the local row id: a row id can be given to another account after
    // the local data is cleaned, and that account would then inherit the per-user settings.
    return m_user.accountName();
}

ServerEntry *DravoSession::server() const
{
    return m_server;
}

void DravoSession::setUser(const User &user)
{
    m_user = user;
}

User DravoSession::user()
{
    return m_user;
}

QString DravoSession::userAccountName()
{
    return m_user.accountName();
}

qint64 DravoSession::userId() const
{
    return m_user.id();
}

// Keeps the pointer without taking ownership; server must not be null, as its URL is read at once.
// When the URL names a port, a connection is opened ahead of the first request, so that request
// need not wait for the handshake.
void DravoSession::setServer(ServerEntry *server)
{
    m_server = server;
    const QUrl url(server->url(), QUrl::TolerantMode);
    const QString host = url.host(QUrl::FullyDecoded);
    const int port = url.port(-1);
    if (port < 0 || !m_networkAccessManager)
        return;
    if (url.scheme() == QLatin1String("http"))
        m_networkAccessManager->connectToHost(host, quint16(port));
    else if (url.scheme() == QLatin1String("https"))
        m_networkAccessManager->connectToHostEncrypted(host, quint16(port), m_sslConfiguration);
}

// Raises the count first, since the new manager is named after it, then lets listeners react and
// abort their requests while the old manager is still in place. With deleteCookies false the login
// cookies survive the change. Once the network has ended no new manager is created, and the proxy
// state stays as it is.
void DravoSession::resetSession(bool deleteCookies)
{
    ++resetCount;
    qInfo() << "DravoSession::resetSession; session number:" << resetCount;
    emit resetStarting();
    emit abort();

    QNetworkAccessManager *oldManager = m_networkAccessManager;
    if (!oldManager) {
        qInfo("DravoSession::resetSession: the network has ended");
        return;
    }
    auto *jar = qobject_cast<TrackingCookieJar *>(oldManager->cookieJar());
    if (jar && !deleteCookies) {
        // The same jar with its cookies moves over to the new manager.
        jar->setParent(nullptr);
        // Drops the jar's connection to this session; createNetworkAccessManager() makes it again.
        // Clearing the parent before this keeps the jar from being destroyed along with the old
        // manager.
        jar->disconnect();
    } else {
        jar = new TrackingCookieJar();
    }

    // Requests still on the old manager, a running session check among them, go with it.
    oldManager->disconnect();
    // Deletion has to be deferred because a reset can start inside one of this manager's own
    // signals: a cancelled proxy question calls resetSession() while proxyAuthenticationRequired
    // is still being emitted.
    oldManager->deleteLater();
    m_retiredManagers.removeAll(nullptr);
    // Remembered so that endNetwork() can delete the manager itself if the event loop ends before
    // the deferred deletion runs. Entries whose manager is already gone were pruned just before.
    m_retiredManagers.append(oldManager);
    createNetworkAccessManager(jar);

    // The next proxy challenge starts from the beginning and looks up the stored credentials
    // again.
    m_proxyAuthState = PROXYAUTH_NONE;
    replacePendingProxyCredentials(nullptr);
}

// Clears the failure flag, so the next failure may start a session check again. It is also the
// proof that pending proxy credentials work: typed ones are written to the settings here and not
// when they are entered, so a mistyped password is not stored.
void DravoSession::requestSuccessful()
{
    m_lastRequestFailed = false;
    if (m_proxyAuthState == PROXYAUTH_PENDING_SAVED) {
        qInfo("DravoSession::requestSuccessful: Proxy authentication ok");
        m_proxyAuthState = PROXYAUTH_SUCCESS;
    } else if (m_proxyAuthState == PROXYAUTH_PENDING_NEW) {
        qInfo("DravoSession::requestSuccessful: New proxy authentication ok");
        if (m_pendingProxyCredentials) {
            m_pendingProxyCredentials->saveToSettings();
            qInfo("DravoSession::requestSuccessful: New proxy authentication saved");
        }
        m_proxyAuthState = PROXYAUTH_SUCCESS;
    }
}

void DravoSession::requestFailed(ErrorCode code)
{
    switch (code) {
    // These three leave the failure flag untouched, so an ordinary failure that follows can still
    // start a check.
    case ERR_ABORTED:
    case ERR_TOO_MANY_REQUESTS:
    case ERR_STORAGE_QUOTA:
        return;
    case ERR_PROXY_AUTHENTICATION_REQUIRED:
        // The proxy refused the credentials being tried, so they are dropped. FAILED then lasts
        // until resetSession(); further challenges in that state are merely logged.
        if (m_proxyAuthState == PROXYAUTH_PENDING_SAVED || m_proxyAuthState == PROXYAUTH_PENDING_NEW) {
            replacePendingProxyCredentials(nullptr);
            m_proxyAuthState = PROXYAUTH_FAILED;
        }
        m_lastRequestFailed = true;
        return;
    case ERR_CRITICAL_STATUS:
        emit sessionError(SERVER_SESSION_TIMEOUT, ERR_CRITICAL_STATUS);
        return;
    default:
        // A failure of the session check itself is reported by the check; starting another
        // check from it would let a misbehaving server keep the checks going forever.
        if (!m_lastRequestFailed && !isRunningCheck(Request::reportingToSession()))
            checkSessionStatus();
        // Set after the test above, so in a row of failures the first starts a check and the
        // following ones do not: three timeouts in succession give one check. requestSuccessful()
        // ends the row.
        m_lastRequestFailed = true;
        return;
    }
}

QString DravoSession::clientValidationPath()
{
    return QStringLiteral("/api/sync/%1/account/clientvalidation").arg(apiVersionText());
}

// With apiVersion 7, Windows gives "/api/sync/7/public/version/win"; on a platform other than
// Windows and macOS the path ends with the slash.
QString DravoSession::versionPath()
{
    QString platform;
    switch (QOperatingSystemVersion::currentType()) {
    case QOperatingSystemVersion::Windows:
        platform = QStringLiteral("win");
        break;
    case QOperatingSystemVersion::MacOS:
        platform = QStringLiteral("mac");
        break;
    default:
        break;
    }
    return QStringLiteral("/api/sync/%1/public/version/").arg(apiVersionText()) + platform;
}

void DravoSession::checkSessionStatus()
{
    Request *request = Request::get(clientValidationPath());
    request->setTimeout(m_checkTimeoutMs);
    m_runningChecks.removeAll(nullptr);
    // Listed before execute(), so that a failure reported early is already recognised as the
    // check's own by isRunningCheck().
    m_runningChecks.append(request);
    request->execute<Nothing>(this, Callback<Nothing>(this, &DravoSession::on_finishedCheckSessionStatus));
    // The check must survive abort emissions (stopped syncs, quit); only a reset ends it.
    disconnect(this, &ISession::abort, request, &Request::abort);
}

// The null test matters: the list may hold entries that have become null, and a null request would
// otherwise match one of them.
bool DravoSession::isRunningCheck(const Request *request)
{
    return request && m_runningChecks.contains(request);
}

// An aborted check says nothing about the server and stays silent. Any other failure is announced
// as a session timeout together with its error code.
void DravoSession::on_finishedCheckSessionStatus(const EmptyResult &result)
{
    if (!result.isSuccess()) {
        if (result.errorCode() != ERR_ABORTED)
            emit sessionError(SERVER_SESSION_TIMEOUT, result.errorCode());
        return;
    }
    emit serverAvailable();
}

void DravoSession::getClientVersion(Callback<ClientVersionTO> callback, bool suppressSessionCheck)
{
    // Makes requestFailed() believe a failure was already seen, so a failing version request
    // starts no check. The flag is shared: until some request succeeds, failures of other requests
    // start none either.
    if (suppressSessionCheck)
        m_lastRequestFailed = true;
    Request *request = Request::get(versionPath());
    request->setTimeout(m_checkTimeoutMs);
    request->execute<ClientVersionTO>(this, callback);
}

// Receivers must fill in auth before the emit returns, because Qt reads it as soon as this slot is
// done; a queued connection would come too late.
void DravoSession::on_serverAuthenticationRequired(QNetworkReply *reply, QAuthenticator *auth)
{
    qInfo("DravoSession::on_serverAuthenticationRequired: Authentication required for http call");
    emit serverAuthenticationRequired(reply, auth);
}

// Logs the errors and passes them on without ignoring them, so the connection fails unless a
// receiver tells the reply to continue. Two errors are logged in the form "[2]: (nameA:1),
// (nameB:2)".
void DravoSession::on_networkAccessManagerSslErrors(QNetworkReply *reply, QList<QSslError> errors)
{
    QString text = QStringLiteral("[%1]:").arg(errors.size());
    for (qsizetype i = 0; i < errors.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text +=
            QStringLiteral(" (%1:%2)").arg(SslUtil::sslErrorName(errors.at(i).error())).arg(int(errors.at(i).error()));
    }
    qWarning("DravoSession::on_networkAccessManagerSslErrors: SSL errors: %s", qUtf8Printable(text));
    emit sslErrors(reply, errors);
}

void DravoSession::on_setCookieJsessionidReceived(QNetworkCookie cookie, QUrl url)
{
    qInfo().noquote() << QStringLiteral("DravoSession::on_setJsessionCookieReceived: url:'%1' name:'%2' path:'%3'")
                             .arg(url.toString(), QString::fromUtf8(cookie.name()), cookie.path());
    // Only the first characters of the session id: enough to tell sessions apart in the log.
    const QString sid = QString::fromLatin1(cookie.value().left(8)).rightJustified(8, QLatin1Char(' '));
    qInfo().noquote() << QStringLiteral("## DravoSession: sid: s") + sid;
}

// Takes an int rather than the enum, so a value outside the known states still gets a name for the
// log.
QString DravoSession::proxyAuthStateName(int state)
{
    switch (state) {
    case PROXYAUTH_NONE:
        return QStringLiteral("PROXYAUTH_NONE");
    case PROXYAUTH_REQUESTED:
        return QStringLiteral("PROXYAUTH_REQUESTED");
    case PROXYAUTH_PENDING_SAVED:
        return QStringLiteral("PROXYAUTH_PENDING_SAVED");
    case PROXYAUTH_PENDING_NEW:
        return QStringLiteral("PROXYAUTH_PENDING_NEW");
    case PROXYAUTH_SUCCESS:
        return QStringLiteral("PROXYAUTH_SUCCESS");
    case PROXYAUTH_FAILED:
        return QStringLiteral("PROXYAUTH_FAILED");
    default:
        return QStringLiteral("PROXYAUTH_UNKNOWN");
    }
}

// Takes ownership of credentials and deletes the ones held before; null just clears them. Passing
// the object already held would leave a dangling pointer.
void DravoSession::replacePendingProxyCredentials(NetProxy *credentials)
{
    delete m_pendingProxyCredentials;
    m_pendingProxyCredentials = credentials;
}

// A new challenge while credentials are pending means the proxy rejected them. A typical course:
// NONE finds a stored entry and moves to PENDING_SAVED; a second challenge removes that entry and
// asks the user, giving PENDING_NEW; requestSuccessful() then saves the typed credentials and sets
// SUCCESS. Leaving auth unfilled gives the proxy no new answer.
void DravoSession::on_proxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator *auth)
{
    ++m_proxyAuthCalls;
    qInfo("DravoSession::on_proxyAuthenticationRequired: Proxy auth state: %s (%d calls)",
          qUtf8Printable(proxyAuthStateName(m_proxyAuthState)), m_proxyAuthCalls);
    switch (m_proxyAuthState) {
    case PROXYAUTH_NONE: {
        qInfo("DravoSession::on_proxyAuthenticationRequired: Proxy auth required");
        // Set before the user is asked, so a challenge that arrives while this first question is
        // still open ends in the REQUESTED case and does not ask a second time.
        m_proxyAuthState = PROXYAUTH_REQUESTED;
        auto *saved = new NetProxy();
        const bool found = saved->loadFromSettings(proxy.hostName(), proxy.port());
        qInfo("DravoSession::on_proxyAuthenticationRequired: Search proxy creds for: %s:%d (found:%s)",
              qUtf8Printable(proxy.hostName()), int(proxy.port()), found ? "yes" : "no");
        if (found) {
            // Ownership of saved passes to the session here, and it stays valid for the two reads
            // below. In the other branch it is still local and must be deleted.
            replacePendingProxyCredentials(saved);
            auth->setUser(saved->user());
            auth->setPassword(saved->password());
            m_proxyAuthState = PROXYAUTH_PENDING_SAVED;
        } else {
            delete saved;
            askForProxyCredentials(proxy, auth);
        }
        break;
    }
    case PROXYAUTH_REQUESTED:
        qInfo("DravoSession::on_proxyAuthenticationRequired: PROXYAUTH_REQUESTED: Invalid proxy auth state here");
        break;
    case PROXYAUTH_PENDING_SAVED:
        qInfo("DravoSession::on_proxyAuthenticationRequired: Previous proxy auth from settings did not work");
        // The pending entry's own URL names the stored record that failed; host and port serve
        // when no entry is held any more.
        if (m_pendingProxyCredentials)
            NetProxy::removeFromSettings(m_pendingProxyCredentials->url());
        else
            NetProxy::removeFromSettings(proxy.hostName(), proxy.port());
        askForProxyCredentials(proxy, auth);
        break;
    case PROXYAUTH_PENDING_NEW:
        qInfo("DravoSession::on_proxyAuthenticationRequired: Previous proxy auth by user did not work, ask again");
        askForProxyCredentials(proxy, auth);
        break;
    case PROXYAUTH_SUCCESS:
        qInfo("DravoSession::on_proxyAuthenticationRequired: PROXYAUTH_SUCCESS: Invalid proxy auth state here");
        break;
    case PROXYAUTH_FAILED:
        qInfo("DravoSession::on_proxyAuthenticationRequired: PROXYAUTH_FAILED: Invalid proxy auth state here");
        break;
    default:
        qInfo("DravoSession::on_proxyAuthenticationRequired: Invalid proxy auth state (reset to NONE)");
        m_proxyAuthState = PROXYAUTH_NONE;
        break;
    }
    qInfo("DravoSession::on_proxyAuthenticationRequired: Proxy auth new state: %s",
          qUtf8Printable(proxyAuthStateName(m_proxyAuthState)));
}

// Works synchronously: receivers must fill in auth and canceled before the emit returns, since
// canceled is a local variable and is read right after. The work is paused around the question and
// resumed whatever the answer.
bool DravoSession::askForProxyCredentials(const QNetworkProxy &proxy, QAuthenticator *auth)
{
    bool canceled = false;
    emit pause();
    emit proxyAuthenticationRequired(proxy, auth, &canceled);
    emit resume();
    qInfo() << "DravoSession::askForProxyCredentials: Proxy auth creds received - user canceled:" << boolText(canceled);
    qDebug() << "DravoSession::askForProxyCredentials: Proxy auth creds received (user:" << auth->user()
             << "canceled:" << boolText(canceled);
    if (canceled) {
        // Cancelling drops the open requests with their manager but keeps the cookies, so the
        // login is not lost. While a manager exists, the reset also returns the proxy state to
        // NONE.
        resetSession(false);
        return false;
    }
    // A copy is kept because auth belongs to Qt and is gone by the time requestSuccessful() saves
    // the credentials.
    auto *typed = new NetProxy();
    typed->setHostPort(proxy.hostName(), proxy.port());
    typed->setUser(auth->user());
    typed->setPassword(auth->password());
    replacePendingProxyCredentials(typed);
    m_proxyAuthState = PROXYAUTH_PENDING_NEW;
    return true;
}
