/*
 * Checks how a session answers proxy login challenges: most tests call its challenge slot directly
 * and then report the outcome of a request, while the last two go through a local proxy that
 * really demands a login. ScriptedPrompt plays the user and ProxyAuthResponder connects it to the
 * session, so a test sees both the credentials put into the QAuthenticator and whether a question
 * was asked. The proxy state shows where a pair came from and how it fared, which decides what is
 * saved, dropped or asked next. The tests share one settings store and one fake service, and
 * init() empties both between them.
 */
#include <QtTest>

#include <QAuthenticator>
#include <QNetworkProxy>

#include "AppConfig.h"
#include "AuthenticatingProxy.h"
#include "DravoSession.h"
#include "IProxyCredentialsPrompt.h"
#include "NetProxy.h"
#include "ProxyAuthResponder.h"
#include "Request.h"
#include "ServiceFixture.h"
#include "SessionTestSetup.h"
#include "StoredStringCipher.h"

namespace {
const QString dataPath = QStringLiteral("/api/sync/1/test/data");
// A session check would show up at the service as a request on this path, so one test counts them
// to show that none was made.
const QString checkPath = QStringLiteral("/api/sync/1/account/clientvalidation");
// nothingStored() goes through the whole list, while first() is used on its own to read the
// creation entry, so that key has to stay in front.
const QStringList proxyKeys{"net/proxy_created_ts", "net/proxy_url", "net/proxy_user", "net/proxy_password"};

// Answers the credential questions from a list; an exhausted list cancels.
class ScriptedPrompt : public IProxyCredentialsPrompt
{
public:
    struct Answer
    {
        QString user;
        QString password;
    };

    // Notes the question before looking for an answer, so a cancelled question counts as asked
    // too. On cancel it returns false and leaves user and password as they were.
    bool askProxyCredentials(const QNetworkProxy &proxy, QString &user, QString &password) override
    {
        asked << proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
        if (answers.isEmpty())
            return false;
        const Answer answer = answers.takeFirst();
        user = answer.user;
        password = answer.password;
        return true;
    }

    // Used up from the front: with one entry, a second question finds the list empty and is
    // cancelled.
    QList<Answer> answers;
    // One "host:port" entry per question, such as "proxy.test:3128", in the order they were asked.
    QStringList asked;
};

QNetworkProxy httpProxy(const QString &host, quint16 port)
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, port);
}
} // namespace

class TestProxyAuthentication : public QObject
{
    Q_OBJECT
private:
    // Sessions get the address of its server object, so it has to outlive them; it does, as the
    // sessions are locals of the test functions.
    SessionTestSetup m_setup;

    AppConfig *settings() { return ClientConfig::instance()->appConfig(); }

    // Saves through NetProxy itself, so a test can begin as if an earlier run had stored the pair.
    // Host and port belong to the record and decide later whether it is used.
    void storeCredentials(const QString &host, quint16 port, const QString &user, const QString &password)
    {
        NetProxy proxy;
        proxy.setHostPort(host, port);
        proxy.setUser(user);
        proxy.setPassword(password);
        proxy.saveToSettings();
    }

    // A single key that still holds a value is enough for false, so a partly removed record does
    // not pass as removed.
    bool nothingStored()
    {
        for (const QString &key : proxyKeys) {
            if (settings()->value(key, true).isValid())
                return false;
        }
        return true;
    }


private slots:
    // If this fails, Qt Test skips the test functions, so none of them runs without the service.
    void initTestCase() { QVERIFY2(m_setup.start(), qPrintable(m_setup.service.errorString())); }

    // Qt Test calls this before each test function. Without it, credentials saved by one test
    // would be found by the next, and scripts and request counts would carry over.
    void init()
    {
        clearSettingsStore();
        m_setup.service.clearScripts();
        m_setup.service.clearReceivedRequests();
    }

    void storedCredentialsAreHandedOverWithoutAsking()
    {
        storeCredentials(QStringLiteral("proxy.test"), 3128, QStringLiteral("alice"), QStringLiteral("pw"));
        // Kept to compare after the success below: a pair that came from the settings is not new,
        // so its creation entry has to stay as it is.
        const QVariant created = settings()->value(proxyKeys.first(), true);
        DravoSession session;
        ScriptedPrompt prompt;
        // Has to exist before the first challenge, as it carries the question to the prompt. Being
        // declared after the two objects it points to, it is destroyed before them.
        ProxyAuthResponder responder(&session, &prompt);

        QAuthenticator auth;
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &auth);

        QCOMPARE(auth.user(), QStringLiteral("alice"));
        QCOMPARE(auth.password(), QStringLiteral("pw"));
        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_PENDING_SAVED);
        QVERIFY(prompt.asked.isEmpty());

        // The session learns from the outcome of the request whether the proxy took the
        // credentials; until then the state stays pending.
        session.requestSuccessful();
        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_SUCCESS);
        QCOMPARE(settings()->value(proxyKeys.first(), true), created);

        // Once settled, further challenges get nothing.
        QAuthenticator later;
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &later);
        QVERIFY(later.user().isEmpty());
        QVERIFY(prompt.asked.isEmpty());
    }

    void credentialsOfAnotherProxyAreNotUsed()
    {
        // Same host, other port: the pair is stored for 80 and the challenge comes from 3128. Both
        // parts have to match, so alice is passed over and the question is asked.
        storeCredentials(QStringLiteral("proxy.test"), 80, QStringLiteral("alice"), QStringLiteral("pw"));
        DravoSession session;
        ScriptedPrompt prompt;
        prompt.answers << ScriptedPrompt::Answer{QStringLiteral("bob"), QStringLiteral("typed")};
        ProxyAuthResponder responder(&session, &prompt);
        // One question has to give one pause and one resume; a pause without its resume would
        // leave the session's listeners waiting.
        QSignalSpy paused(&session, &ISession::pause);
        QSignalSpy resumed(&session, &ISession::resume);

        QAuthenticator auth;
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &auth);

        QCOMPARE(prompt.asked, QStringList{"proxy.test:3128"});
        QCOMPARE(paused.count(), 1);
        QCOMPARE(resumed.count(), 1);
        QCOMPARE(auth.user(), QStringLiteral("bob"));
        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_PENDING_NEW);
    }

    void rejectedStoredCredentialsAreRemovedBeforeAsking()
    {
        storeCredentials(QStringLiteral("proxy.test"), 3128, QStringLiteral("alice"), QStringLiteral("old"));
        DravoSession session;
        ScriptedPrompt prompt;
        prompt.answers << ScriptedPrompt::Answer{QStringLiteral("alice"), QStringLiteral("new")};
        ProxyAuthResponder responder(&session, &prompt);

        QAuthenticator auth;
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &auth);
        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_PENDING_SAVED);
        // A second challenge in the state PENDING_SAVED means that the proxy turned the stored
        // pair down, so this call removes it and asks.
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &auth);

        // Looked at before any success is reported: the old pair is already gone, and the new one
        // is not written until the request has worked.
        QVERIFY(nothingStored());
        QCOMPARE(prompt.asked.size(), 1);
        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_PENDING_NEW);

        session.requestSuccessful();
        // A new NetProxy reads the record back, so the password compared is the one in the
        // settings and not a copy held by the session.
        NetProxy saved;
        QVERIFY(saved.loadFromSettings(QStringLiteral("proxy.test"), 3128));
        QCOMPARE(saved.password(), QStringLiteral("new"));
    }

    void typedCredentialsThatFailAreNotSaved()
    {
        DravoSession session;
        // With a server set, a session check would have somewhere to go, which gives the zero
        // count further down its meaning.
        session.setServer(&m_setup.server);
        ScriptedPrompt prompt;
        prompt.answers << ScriptedPrompt::Answer{QStringLiteral("bob"), QStringLiteral("wrong")};
        ProxyAuthResponder responder(&session, &prompt);

        QAuthenticator auth;
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &auth);
        session.requestFailed(ERR_PROXY_AUTHENTICATION_REQUIRED);

        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_FAILED);
        // A late success, for instance from another request, must not save the pair that failed:
        // FAILED stays until the session is reset.
        session.requestSuccessful();
        QVERIFY(nothingStored());

        QAuthenticator later;
        // In the state FAILED a challenge gets neither credentials nor a new question, so the
        // count of questions stays at 1.
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &later);
        QVERIFY(later.user().isEmpty());
        QCOMPARE(prompt.asked.size(), 1);
        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_FAILED);

        // A proxy failure is no reason for a session check.
        session.requestSuccessful();
        session.requestFailed(ERR_PROXY_AUTHENTICATION_REQUIRED);
        // That something does not happen can only be seen by waiting; 200 ms give a check started
        // by mistake the time to arrive.
        QTest::qWait(200);
        QCOMPARE(m_setup.requestsOn(checkPath), 0);

        session.resetSession(false);
        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_NONE);
    }

    void cancellingResetsTheSession()
    {
        DravoSession session;
        ScriptedPrompt prompt;
        ProxyAuthResponder responder(&session, &prompt);
        QSignalSpy aborted(&session, &ISession::abort);
        // The number is static and goes on counting across sessions and tests, so only the
        // difference is compared.
        const int before = DravoSession::sessionNumber();

        QAuthenticator auth;
        // The prompt has no answers, so this first question is cancelled at once.
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &auth);

        QCOMPARE(DravoSession::sessionNumber(), before + 1);
        QCOMPARE(aborted.count(), 1);
        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_NONE);

        // The next challenge starts over.
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &auth);
        // Two questions in all: after a cancel the session asks again, while after FAILED it would
        // keep quiet.
        QCOMPARE(prompt.asked.size(), 2);
    }

    // There is no ProxyAuthResponder here, so nobody picks up the question. The challenge still
    // returns and counts as answered with an empty pair instead of waiting for one.
    void withoutListenerEmptyCredentialsBecomePending()
    {
        DravoSession session;
        QAuthenticator auth;
        session.on_proxyAuthenticationRequired(httpProxy(QStringLiteral("proxy.test"), 3128), &auth);
        QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_PENDING_NEW);
        QVERIFY(auth.user().isEmpty());
    }

    void stateNames()
    {
        QCOMPARE(DravoSession::proxyAuthStateName(DravoSession::PROXYAUTH_PENDING_SAVED),
                 QStringLiteral("PROXYAUTH_PENDING_SAVED"));
        QCOMPARE(DravoSession::proxyAuthStateName(9), QStringLiteral("PROXYAUTH_UNKNOWN"));
        QCOMPARE(ProxyAuthResponder::questionText(httpProxy(QStringLiteral("p.test"), 3128)),
                 QStringLiteral("The web proxy server 'p.test' (port: 3128 type: HttpProxy) requires authentication."));
    }

    void throughARealAuthenticatingProxy()
    {
        AuthenticatingProxy proxy(QStringLiteral("alice"), QStringLiteral("s3cret"));
        const QString problem = proxy.start();
        // start() reports trouble as text, so an empty string means that the proxy is running.
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Qt never sends loopback traffic through the process-wide proxy, so the test points each
        // of the session's managers at the proxy itself.
        const QNetworkProxy viaProxy = httpProxy(QStringLiteral("127.0.0.1"), proxy.port());
        m_setup.service.script(dataPath, FakeReply::success());

        {
            // This session ends with the block, so the second one below can get the credentials
            // only from the settings.
            DravoSession session;
            session.setServer(&m_setup.server);
            session.networkAccessManager()->setProxy(viaProxy);
            ScriptedPrompt prompt;
            ProxyAuthResponder responder(&session, &prompt);

            // No credentials: the proxy's challenge ends the request, nothing is stored.
            prompt.answers << ScriptedPrompt::Answer{QString(), QString()};
            // Empty credentials are not a cancel: the prompt returns true, so the session is not
            // reset and ends in FAILED instead of NONE.
            QCOMPARE(SessionTestSetup::get(session, dataPath).errorCode(), ERR_PROXY_AUTHENTICATION_REQUIRED);
            QCOMPARE(prompt.asked, QStringList{proxy.hostPort()});
            QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_FAILED);
            QVERIFY(nothingStored());
            QCOMPARE(m_setup.requestsOn(dataPath), 0);

            // The right ones, after a reset: the request goes through and they are kept.
            session.resetSession(false);
            // Set again because the session may have another manager after the reset, and that one
            // would not know the proxy.
            session.networkAccessManager()->setProxy(viaProxy);
            prompt.asked.clear();
            prompt.answers = {ScriptedPrompt::Answer{QStringLiteral("alice"), QStringLiteral("s3cret")}};
            const Result<Nothing> result = SessionTestSetup::get(session, dataPath);
            QVERIFY2(result.isSuccess(), qPrintable(result.message()));
            QCOMPARE(prompt.asked, QStringList{proxy.hostPort()});
            QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_SUCCESS);
        }

        QCOMPARE(settings()->value("net/proxy_url", true).toString(), proxy.hostPort());
        QCOMPARE(settings()->value("net/proxy_user", true).toString(), QStringLiteral("alice"));
        const QString storedPassword = settings()->value("net/proxy_password", true).toString();
        // Both checks are needed: the first one alone would also pass for an empty or damaged
        // entry, and decrypting shows that the password can be recovered.
        QVERIFY(!storedPassword.contains(QStringLiteral("s3cret")));
        QCOMPARE(decryptStoredString(storedPassword), QStringLiteral("s3cret"));

        {
            // The next start uses the stored credentials without asking.
            DravoSession session;
            session.networkAccessManager()->setProxy(viaProxy);
            session.setServer(&m_setup.server);
            ScriptedPrompt prompt;
            ProxyAuthResponder responder(&session, &prompt);
            const Result<Nothing> result = SessionTestSetup::get(session, dataPath);
            QVERIFY2(result.isSuccess(), qPrintable(result.message()));
            QVERIFY(prompt.asked.isEmpty());
            QCOMPARE(session.proxyAuthState(), DravoSession::PROXYAUTH_SUCCESS);
        }
    }

    void wrongCredentialsAreNotSaved()
    {
        AuthenticatingProxy proxy(QStringLiteral("alice"), QStringLiteral("s3cret"));
        const QString problem = proxy.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_setup.service.script(dataPath, FakeReply::success());

        DravoSession session;
        session.networkAccessManager()->setProxy(httpProxy(QStringLiteral("127.0.0.1"), proxy.port()));
        session.setServer(&m_setup.server);
        ScriptedPrompt prompt;
        // The same wrong pair twice, so that a second question after the proxy's refusal is
        // answered as well and not cancelled.
        prompt.answers << ScriptedPrompt::Answer{QStringLiteral("alice"), QStringLiteral("wrong")}
                       << ScriptedPrompt::Answer{QStringLiteral("alice"), QStringLiteral("wrong")};
        ProxyAuthResponder responder(&session, &prompt);

        const Result<Nothing> result = SessionTestSetup::get(session, dataPath);
        QVERIFY(!result.isSuccess());
        QVERIFY(!prompt.asked.isEmpty());
        // Only SUCCESS is ruled out. Once both answers are used up, a further question would
        // cancel and reset the session, which ends in another state than a plain failure.
        QVERIFY(session.proxyAuthState() != DravoSession::PROXYAUTH_SUCCESS);
        QCOMPARE(m_setup.requestsOn(dataPath), 0);
        QVERIFY(nothingStored());
    }
};

// A QCoreApplication is enough, since the questions go to ScriptedPrompt and no window is opened.
QTEST_GUILESS_MAIN(TestProxyAuthentication)
#include "tst_proxyauthentication.moc"
