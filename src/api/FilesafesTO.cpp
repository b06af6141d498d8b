/*
 * Reads the safe list from JSON into a local list, sorts it into display order and only then
 * replaces the public one, so a failed load leaves the earlier safes in place.
 */
#include "FilesafesTO.h"

#include <QJsonArray>

#include <algorithm>

#include "JsonUtil.h"

bool FilesafesTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    const QJsonArray array = JsonUtil::getArray(data, QStringLiteral("filesafes"), true, ok, m_errorString);
    if (!ok)
        return false;
    QList<FilesafeTO> read;
    read.reserve(array.size());
    for (const QJsonValue &element : array) {
        const QJsonObject object = JsonUtil::toObject(element, ok, m_errorString);
        if (!ok)
            return false;
        FilesafeTO safe;
        if (!safe.loadFromJsonObject(object)) {
            // The error text lives in the safe that is dropped here, so it has to be copied up
            // first.
            m_errorString = safe.errorString();
            return false;
        }
        read.append(safe);
    }
    std::sort(read.begin(), read.end());
    filesafes = read;
    return true;
}
