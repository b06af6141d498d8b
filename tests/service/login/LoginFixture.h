/*
 * Sets up what a test needs to run LoginRI against the fake service, and records what the login
 * signals. LoginFixture holds the service, one account and a UserCredUtil on top of
 * MemoryKeychain; makeLoginRI builds a login on these and logIn runs one to its end. For a login
 * that stops for a TAN or a challenge, a test attaches a LoginRecorder first, passes its callback
 * and waits step by step. LoginRI gets plain pointers into the fixture, so it must not be used
 * once the fixture is gone.
 */
#pragma once

#include <QHash>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "DeviceInfo.h"
#include "IKeychainUtil.h"
#include "KeychainException.h"
#include "LoginRI.h"
#include "ServiceFixture.h"
#include "UserCredUtil.h"

// The credential store's documents in memory; every load can be made to fail.
class MemoryKeychain : public IKeychainUtil
{
public:
    int store(const QString &key, SecureSettings &document, bool) override
    {
        // Counts the stores per key and is not reset by remove: store, remove, store gives
        // generation 2. A key that was never stored has 0.
        ++m_generations[key];
        m_documents.insert(key, document);
        return 0;
    }
    SecureSettings load(const QString &key) override
    {
        if (failLoads)
            throw KeychainException(5, QStringLiteral("store locked"));
        // An unknown key gives a default-constructed document, not an exception.
        return m_documents.value(key);
    }
    int remove(const QString &key) override
    {
        m_documents.remove(key);
        return 0;
    }
    quint64 storeGeneration(const QString &key) const override { return m_generations.value(key); }

    // Affects load only; store and remove keep working while it is set.
    bool failLoads = false;

private:
    QHash<QString, SecureSettings> m_documents;
    QHash<QString, quint64> m_generations;
};

// Everything one login reports: progress, TAN requests, offered methods, challenges and the results.
class LoginRecorder : public QObject
{
public:
    explicit LoginRecorder(LoginRI &loginRI)
    {
        // With this as the context object, the connections end when either the recorder or the
        // LoginRI is destroyed.
        connect(&loginRI, &LoginRI::progress, this, [this](ILoginRI::Step step) { steps.append(int(step)); });
        connect(&loginRI, &LoginRI::tanRequired, this, [this](bool userError) { tanRequests.append(userError); });
        connect(&loginRI, &LoginRI::twoFactorMethodsChanged, this,
                [this](const TwoFactorMethods &methods) { offered.append(methods); });
        connect(&loginRI, &LoginRI::mobileNumberChanged, this,
                [this](const QString &number) { mobileNumbers.append(number); });
        connect(&loginRI, &LoginRI::challenge2FAChanged, this, [this](TwoFactorMethod method, const QString &code) {
            challenges.append({method, code});
        });
    }

    // The callback points at results inside this recorder, so the recorder should live until the
    // login has ended.
    Callback<Nothing> callback() { return Callback<Nothing>(&results, &ResultRecorder<Nothing>::onResult); }
    bool waitForTanRequest(int count = 1)
    {
        // A result also ends the wait, so a login that fails early does not use up the 30 seconds;
        // the second check then tells whether the request really came. count is the total since
        // the recorder was made: for a second TAN request pass 2, not 1.
        return QTest::qWaitFor([&]() { return tanRequests.size() >= count || !results.results.isEmpty(); }, 30000) &&
               tanRequests.size() >= count;
    }
    bool waitForChallenge(int count = 1)
    {
        return QTest::qWaitFor([&]() { return challenges.size() >= count || !results.results.isEmpty(); }, 30000) &&
               challenges.size() >= count;
    }
    bool waitForResult() { return results.waitForResult(60000); }

    QList<int> steps;
    QList<bool> tanRequests;
    QList<TwoFactorMethods> offered;
    QStringList mobileNumbers;
    QList<QPair<TwoFactorMethod, QString>> challenges;
    ResultRecorder<Nothing> results;
};

// A fake service with one account, the credential store in memory and the device of this run:
// LoginRI logs in against it for real.
struct LoginFixture
{
    static constexpr const char *accountName = "alice@example.org";
    static constexpr const char *password = "correct horse";
    static constexpr const char *serverId = "fake";

    LoginFixture()
    {
        registerTwoFactorMetaTypes();
        // Registered by name so that the step can travel through queued connections and signal
        // spies.
        qRegisterMetaType<ILoginRI::Step>("ILoginRI::Step");
        auto memory = std::make_unique<MemoryKeychain>();
        // The plain pointer is taken before the move, because memory is null afterwards. The
        // keychain now belongs to credentials, and tests use the pointer to set failLoads or look
        // at what was stored.
        keychain = memory.get();
        credentials = std::make_unique<UserCredUtil>(std::move(memory));
        service.session().setBaseUrl(service.service().baseUrl());
        // A salt with a leading zero byte, as the service may hand out.
        service.service().login().addAccount(accountName, password, QByteArray::fromHex("00467183701b596c5c7e55c2"),
                                             {QStringLiteral("1000"), QStringLiteral("2000")});
    }

    FakeService &fake() { return service.service(); }
    FakeLogin &login() { return service.service().login(); }
    FakeLoginAccount &account() { return *login().account(accountName); }
    // Spelled with capitals, unlike accountName, so logins with this user also cover a name that
    // differs in case.
    User user() const { return User(1, QStringLiteral("Alice@Example.org"), serverId, QDateTime()); }
    static DeviceInfo device() { return DeviceInfo("1", "device-0001", "Kelvara on desk", "2026-01-01", QByteArray()); }

    // A test can pass a source of its own in place of the secure default, for instance to make the
    // SRP secret predictable.
    std::unique_ptr<LoginRI> makeLoginRI(SrpController::SecretSource source = &SrpController::drawSecureSecret)
    {
        return std::make_unique<LoginRI>(credentials.get(), nullptr, &service.session(), device(), nullptr, source);
    }

    // Logs the account in without second factor and returns the result; the session then holds key and token.
    EmptyResult logIn(LoginRI &loginRI, const QString &withPassword = QString::fromLatin1(password))
    {
        ResultRecorder<Nothing> recorder;
        loginRI.doLogin(user(), withPassword, Callback<Nothing>(&recorder, &ResultRecorder<Nothing>::onResult));
        // Only the result ends this wait, so a login that stops to ask for a TAN runs into the 60
        // seconds and returns ERR_INTERNAL_ERROR.
        if (!recorder.waitForResult(60000))
            return EmptyResult(ERR_INTERNAL_ERROR, QStringLiteral("no result delivered"));
        return recorder.last();
    }

    ServiceFixture service;
    MemoryKeychain *keychain = nullptr;
    // Declared after service and so destroyed before it; keychain dangles from then on.
    std::unique_ptr<UserCredUtil> credentials;
};
