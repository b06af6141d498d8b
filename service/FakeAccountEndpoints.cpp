/*
 * Answers a few account requests from state that setters and earlier requests leave in memory.
 * replyFor matches the path, asks for a login where one is needed, and then matches the method; it
 * returns nothing for a request it does not handle, so the caller can try elsewhere. Inheritance
 * has a common state, m_everyAccount, which an entry in m_inheritance overrides for one account.
 */
#include "FakeAccountEndpoints.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "LocalService.h"

namespace {
QString statisticsPath()
{
    return LocalService::syncApiPath(QStringLiteral("/statistics/receive"));
}
} // namespace

void FakeAccountEndpoints::setInheritance(const QString &activationStatus, const QString &executionTime,
                                          const QString &account)
{
    const Inheritance inheritance{activationStatus, executionTime};
    // A null account means all accounts, while an empty text that is not null sets the entry of
    // the empty account. Names are stored in lower case but looked up as given, so the state is
    // found under the lower-case name.
    if (!account.isNull()) {
        m_inheritance.insert(account.toLower(), inheritance);
        return;
    }
    m_everyAccount = inheritance;
    m_inheritance.clear();
}

QString FakeAccountEndpoints::featuresPath()
{
    return QStringLiteral("/api/gateway/desktop/passwordsafe/v%1/features").arg(LocalService::apiVersion);
}

QString FakeAccountEndpoints::wordListPath()
{
    return QStringLiteral("/wordlist/v1/words.txt");
}

bool FakeAccountEndpoints::takesSmallBody(const ReceivedRequest &head)
{
    return head.path == statisticsPath();
}

std::optional<FakeReply> FakeAccountEndpoints::replyFor(const ReceivedRequest &request, const FakeCaller &caller)
{
    const QString &path = request.path;
    const QByteArray &method = request.method;
    const bool lock = path == LocalService::syncApiPath(QStringLiteral("/account/getPrivateSpaceLocked"));
    const bool statistics = path == statisticsPath();
    const bool info = path == LocalService::syncApiPath(QStringLiteral("/inheritance/loadInheritanceInfo"));
    const bool cancel = path == LocalService::syncApiPath(QStringLiteral("/inheritance/cancelInheritance"));
    // The login is tested before the method, so a session that is not logged in gets 401 here even
    // with a wrong method.
    if ((lock || statistics || info || cancel) && !caller.loggedIn)
        return FakeReply::errorEnvelope(QStringLiteral("NotLoggedIn"), 10401, 401);
    if (lock && method == "GET")
        return FakeReply::success(QJsonObject{{"privatespaceLocked", m_privateSpaceLocked}});
    if (statistics && method == "POST")
        return receiveStatistics(request);
    if (info && method == "GET")
        return inheritanceInfo(inheritanceOf(caller.account));
    if (cancel && method == "DELETE") {
        Inheritance inheritance = inheritanceOf(caller.account);
        if (inheritance.status == QLatin1String("TRIGGERED"))
            inheritance = Inheritance();
        // This gives the account an entry of its own even when the state did not change, and it no
        // longer follows m_everyAccount until setInheritance clears the entries.
        m_inheritance.insert(caller.account, inheritance);
        return inheritanceInfo(inheritance);
    }
    if (path == wordListPath() && method == "GET")
        return FakeReply::raw(m_wordList);
    if (path == featuresPath() && method == "GET")
        return FakeReply::success(QJsonObject{
            {"featureFlags", QJsonObject{{"PrivateSafePasswordsInTarvekComponentFeatureFlag", m_privateSafeUsesTarvek},
                                         {"OtherFeatureFlag", true}}}});
    return std::nullopt;
}

FakeReply FakeAccountEndpoints::receiveStatistics(const ReceivedRequest &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Text that is no JSON object reads as an empty object and fails the size test; so does a
    // record with additional members.
    if (body.size() != 1 || !body.value(QStringLiteral("statisticsData")).isString())
        return FakeReply::errorEnvelope(QStringLiteral("ValidationException"), 0, 400);
    m_statistics.append(body.value(QStringLiteral("statisticsData")).toString());
    // With 100 kept, the 101st record pushes out the first.
    if (m_statistics.size() > keptStatistics)
        m_statistics.remove(0, m_statistics.size() - keptStatistics);
    return FakeReply::success();
}

FakeReply FakeAccountEndpoints::inheritanceInfo(const Inheritance &inheritance)
{
    QJsonObject data{{"activationStatus", inheritance.status}};
    // The member is left out, not sent empty, when there is no time.
    if (!inheritance.executionTime.isEmpty())
        data.insert(QStringLiteral("executionTime"), inheritance.executionTime);
    return FakeReply::success(data);
}
