#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "FakeCaller.h"
#include "FakeReply.h"
#include "FakeSrpServer.h"

struct ReceivedRequest;
class ServiceStore;

// One account of the fake, as the service keeps it: salt, verifier and the derived keys it checks
// the user keys against, its second factors with their states, and its Tandrel chains by device.
struct FakeLoginAccount
{
    QString name;
    QByteArray salt;
    QByteArray verifier;
    QStringList iterations;
    QMap<QString, QByteArray> derivedKeys; // by iteration count text
    // Methods offered besides Tandrel, as the service names them ("MTAN", "PHOTOTAN", "ITAN", "SMS").
    QStringList secondFactors;
    QJsonObject thirdParty; // "<method>_status" members and "MTAN_mobilePhoneNumber"
    bool offerTandrel = true;
    bool expired = false;
    bool inherited = false;
    // Per device identifier: the current chain value and the device name it was started with.
    QHash<QString, QPair<QByteArray, QString>> tandrel;
};

// The login steps of the service: "/auth/login" with its steps tied to one server session,
// "/account/xsrfToken" and "/account/logout". A logged-in session's other requests need its token.
// An unknown account name gets a salt as stable as a known one's, so that the answers do not tell
// which names exist; once an account name has failed a few times in a row (a wrong password or a
// wrong TAN), its next proofs are answered later and later, until one succeeds.
class FakeLogin
{
public:
    // The second factors an account can be given, as the login names them: the SMS code, the mobile
    // TAN, the photo TAN, the indexed TAN and the device-bound value that a TAN login starts.
    static QStringList secondFactorMethods();
    static QString deviceBoundMethod();
    // Failures of an account name in a row that are answered at once; each later one waits twice as long
    // as the one before, from the first delay on, up to the longest.
    static constexpr int failuresWithoutDelay = 3;
    static constexpr int longestFailureDelayMs = 30000;

    FakeLogin();

    // Called for every TAN the login issues: the account, the method, the TAN and what the login window
    // shows beside it (the SMS reference, the iTAN's index; empty for the photoTAN's graphic).
    using TanListener = std::function<void(const QString &account, const QString &method, const QString &tan,
                                           const QString &challenge)>;
    void setTanListener(TanListener listener) { m_tanListener = std::move(listener); }
    // The delay of the first slowed-down answer; 0 answers every try at once.
    void setFailureDelay(int firstDelayMs) { m_firstFailureDelayMs = firstDelayMs; }

    static QString loginPath();
    static QString xsrfTokenPath();
    static QString logoutPath();

    FakeLoginAccount &addAccount(const QString &name, const QString &password, const QByteArray &salt,
                                 const QStringList &iterations = {QStringLiteral("1000")});
    FakeLoginAccount *account(const QString &name);
    QStringList accountNames() const { return m_accounts.keys(); }
    // Keeps the accounts in the store from now on, starting with those it holds.
    void persistTo(ServiceStore *store);
    // Reads the accounts back from the store it keeps them in, after a change it could not keep; the
    // sessions stay as they are.
    void readBack(ServiceStore *store);

    // The TAN that the next selection of a TAN method issues (upper-cased when checked); when none is set, a
    // random one of seven digits for photoTAN and of four letters or digits for the other methods, as the
    // login window takes them. Every selection issues a new one.
    void setNextTan(const QString &tan) { m_nextTan = tan; }
    // The challenge ("code") that the next selection of a TAN method answers with, in place of the one the
    // method makes: for photoTAN the Base64 text of its graphic, for SMS the reference shown beside the input.
    void setNextChallenge(const QString &code) { m_nextChallenge = code; }
    // The Base64 text of a PNG graphic, the challenge of a photoTAN selection.
    static QString photoTanChallenge(const QByteArray &png) { return QString::fromLatin1(png.toBase64()); }
    // The TAN issued last, as a test would read it from the SMS.
    QString issuedTan() const { return m_issuedTan; }
    // The next IDENTIFY_USER answer gets a b that makes K 31 bytes or B shorter than 128 bytes.
    void demandOnce(FakeSrpServer::Demand demand) { m_demand = demand; }
    void setUpperCaseHex(bool on) { m_upperCaseHex = on; }
    // The next answer to that step ("CREATE_SESSION", "IDENTIFY_USER", ...) is this reply instead,
    // after the step was processed as usual.
    void replaceNextAnswer(const QString &step, const FakeReply &reply) { m_replacements.insert(step, reply); }

    // What the last exchange used, for tests that check both sides.
    const FakeSrpServer::Exchange &lastExchange() const { return m_lastExchange; }
    // The K bytes of the session that logged in last, zero-filled to 32: the transfer key.
    QByteArray loggedInKey() const { return m_loggedInKey; }

    std::optional<FakeReply> replyFor(const ReceivedRequest &request, const QByteArray &sessionId);
    // True when the session is logged in and the request lacks its token (the request is refused).
    bool refusesWithoutToken(const ReceivedRequest &request, const QByteArray &sessionId) const;
    bool isLoggedIn(const QByteArray &sessionId) const;
    // The transfer key of that session while it is logged in (K zero-filled to 32 bytes); empty otherwise.
    QByteArray sessionKey(const QByteArray &sessionId) const;
    // Who the session's requests come from.
    FakeCaller caller(const QByteArray &sessionId) const;
    void forgetSession(const QByteArray &sessionId) { m_sessions.remove(sessionId); }
    // Logs the session in without the login steps, with the key as its transfer key, for tests whose
    // client side only sets that key; its XSRF token.
    QByteArray logInDirectly(const QByteArray &sessionId, const QByteArray &key, const QString &account = QString());

private:
    enum class Stage { Created, Identified, PreAuthenticated, SelectMethod, AwaitingTan, LoggedIn };

    struct Session
    {
        Stage stage = Stage::Created;
        QString deviceId;
        QString accountName;
        QByteArray A;
        FakeSrpServer::Exchange exchange;
        QByteArray M1;
        QString method;
        QString tan;
        QByteArray xsrfToken;
    };

    FakeReply step(const QJsonObject &body, Session &session, const QString &stepName);
    FakeReply createSession(const QJsonObject &body, Session &session);
    FakeReply identifyUser(const QJsonObject &body, Session &session);
    FakeReply verifyM1(const QJsonObject &body, Session &session);
    FakeReply select2FAMethod(const QJsonObject &body, Session &session);
    FakeReply conclude(const QJsonObject &body, Session &session, bool withTan);
    bool userKeysMatch(const QJsonObject &body, const Session &session, const FakeLoginAccount &account) const;
    QStringList offeredMethods(const Session &session, const FakeLoginAccount &account) const;
    QString hex(const QByteArray &bytes) const;
    // The salt an unknown account name is answered with: the same at every try, and unlike another's.
    QByteArray unknownAccountSalt(const QString &name) const;
    // The answer to a proof (of the password or of a TAN) of the account name, delayed by its failures so
    // far, and the count of failures updated by whether it succeeded.
    FakeReply afterTry(const QString &name, bool succeeded, FakeReply answer);

    static FakeReply refused(const QString &message);

    QHash<QString, FakeLoginAccount> m_accounts;
    QHash<QByteArray, Session> m_sessions;
    QHash<QString, FakeReply> m_replacements;
    QString m_nextTan;
    std::optional<QString> m_nextChallenge;
    QString m_issuedTan;
    FakeSrpServer::Demand m_demand = FakeSrpServer::Demand::Any;
    bool m_upperCaseHex = false;
    FakeSrpServer::Exchange m_lastExchange;
    QByteArray m_loggedInKey;
    ServiceStore *m_store = nullptr;
    QByteArray m_saltSecret;
    QHash<QString, int> m_failuresInARow;
    int m_firstFailureDelayMs = 1000;
    TanListener m_tanListener;
};
