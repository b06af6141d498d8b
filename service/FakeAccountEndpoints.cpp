#include "FakeAccountEndpoints.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "LocalService.h"

void FakeAccountEndpoints::setInheritance(const QString &activationStatus, const QString &executionTime)
{
    m_inheritanceStatus = activationStatus;
    m_executionTime = executionTime;
}

QString FakeAccountEndpoints::featuresPath()
{
    return QStringLiteral("/api/gateway/desktop/passwordsafe/v%1/features").arg(LocalService::apiVersion);
}

QString FakeAccountEndpoints::wordListPath()
{
    return QStringLiteral("/wordlist/v1/words.txt");
}

std::optional<FakeReply> FakeAccountEndpoints::replyFor(const ReceivedRequest &request)
{
    const QString &path = request.path;
    const QByteArray &method = request.method;
    if (path == LocalService::syncApiPath(QStringLiteral("/account/getPrivateSpaceLocked")) && method == "GET")
        return FakeReply::success(QJsonObject{{"privatespaceLocked", m_privateSpaceLocked}});
    if (path == LocalService::syncApiPath(QStringLiteral("/statistics/receive")) && method == "POST")
        return receiveStatistics(request);
    if (path == LocalService::syncApiPath(QStringLiteral("/inheritance/loadInheritanceInfo")) && method == "GET")
        return inheritanceInfo();
    if (path == LocalService::syncApiPath(QStringLiteral("/inheritance/cancelInheritance")) && method == "DELETE") {
        if (m_inheritanceStatus == QLatin1String("TRIGGERED")) {
            m_inheritanceStatus = QStringLiteral("READY");
            m_executionTime.clear();
        }
        return inheritanceInfo();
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
    if (body.size() != 1 || !body.value(QStringLiteral("statisticsData")).isString())
        return FakeReply::errorEnvelope(QStringLiteral("ValidationException"), 0, 400);
    m_statistics.append(body.value(QStringLiteral("statisticsData")).toString());
    return FakeReply::success();
}

FakeReply FakeAccountEndpoints::inheritanceInfo() const
{
    QJsonObject data{{"activationStatus", m_inheritanceStatus}};
    if (!m_executionTime.isEmpty())
        data.insert(QStringLiteral("executionTime"), m_executionTime);
    return FakeReply::success(data);
}
