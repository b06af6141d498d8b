/*
 * Reads one nested boolean from the JSON answer and stores it only after both the object and the
 * flag could be read, so a failed load keeps the flag's earlier value.
 */
#include "FeaturesTO.h"

#include "JsonUtil.h"

const QString FeaturesTO::featureFlagsKey = QStringLiteral("featureFlags");
const QString FeaturesTO::privateSafeUsesTarvekKey = QStringLiteral("PrivateSafePasswordsInTarvekComponentFeatureFlag");

bool FeaturesTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    const QJsonObject flags = JsonUtil::getObject(data, featureFlagsKey, true, ok, m_errorString);
    if (!ok)
        return false;
    const bool value = JsonUtil::getBool(flags, privateSafeUsesTarvekKey, true, ok, m_errorString);
    if (!ok)
        return false;
    m_privateSafeUsesTarvekFlag = value;
    return true;
}
