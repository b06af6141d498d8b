/*
 * Reads the lock flag from JSON and logs the reason when that fails.
 */
#include "PrivateSpaceLockedTO.h"

#include <QDebug>

#include "JsonUtil.h"

bool PrivateSpaceLockedTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    // Written even when the read fails, so the flag counts only after a true return.
    privatespaceLocked = JsonUtil::getBool(data, QStringLiteral("privatespaceLocked"), true, ok, m_errorString);
    if (ok)
        return true;
    qCritical("Failed to read lock state: %s", m_errorString.toLocal8Bit().constData());
    return false;
}
