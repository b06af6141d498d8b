#include "DataInheritanceInfoTO.h"

#include "JsonUtil.h"

const QString DataInheritanceInfoTO::activationStatusKey = QStringLiteral("activationStatus");
const QString DataInheritanceInfoTO::executionTimeKey = QStringLiteral("executionTime");

bool DataInheritanceInfoTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    const QString status = JsonUtil::getString(data, activationStatusKey, true, ok, m_errorString);
    if (!ok)
        return false;
    // The time only informs the question to the user; without a readable one the state still counts.
    QString ignoredError;
    const QString time = JsonUtil::getString(data, executionTimeKey, false, ok, ignoredError);
    m_activationStatus = status;
    m_executionTime = ok ? time : QString();
    return true;
}
