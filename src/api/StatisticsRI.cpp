/*
 * Wraps the statistics text in a small JSON object, posts it and logs how the request ended; the
 * caller gets no result.
 */
#include "StatisticsRI.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include "Request.h"
#include "StatisticsData.h"

StatisticsRI::StatisticsRI(ISession *session, QObject *parent)
    : ApiDravoRI(QStringLiteral("/statistics"), session, parent)
{
}

void StatisticsRI::sendStatistics(const StatisticsData &data)
{
    // The whole record travels as one string under a single key. It is built before the request
    // starts, so the caller's data need not outlive this call.
    const QJsonObject body{{QStringLiteral("statisticsData"), data.toString()}};
    Request::postJson(basePath() + QStringLiteral("/receive"), QJsonDocument(body))
        ->execute(session, Callback<Nothing>(this, &StatisticsRI::onFinished));
}

void StatisticsRI::onFinished(const EmptyResult &result)
{
    if (result.isSuccess())
        qInfo() << "StatisticsRI::onFinished: success:" << true;
    else
        qInfo() << "StatisticsRI::onFinished: failed with error:" << int(result.errorCode())
                << "error msg:" << result.message();
}
