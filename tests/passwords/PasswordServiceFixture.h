#pragma once

#include <QtTest>

#include <memory>

#include "LoginFixture.h"
#include "Request.h"
#include "TransportTestCipher.h"

// A fake service with the test account logged in for real: the session holds the key its SRP login
// derived, and the fake's password store answers under the same key.
struct PasswordServiceFixture
{
    PasswordServiceFixture()
    {
        if (!login.service.isReady())
            return;
        loginRI = login.makeLoginRI();
        const EmptyResult result = login.logIn(*loginRI);
        loggedIn = result.isSuccess() && session().sessionKey().size() == 32;
        loginError = result.message();
    }

    FakeService &fake() { return login.fake(); }
    LoopbackSession &session() { return login.service.session(); }
    FakePasswords &store() { return fake().passwords(); }
    QByteArray key() { return session().sessionKey(); }

    // The requests that reached the fake since the last reset, leaving out nothing.
    QList<ReceivedRequest> requests() { return fake().receivedRequests(); }
    void resetRequests()
    {
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
        fake().clearScripts();
        fake().clearReceivedRequests();
    }

    LoginFixture login;
    std::unique_ptr<LoginRI> loginRI;
    bool loggedIn = false;
    QString loginError;
};
