/*
 * Converts the gateway's timestamps and category ids from JSON to Qt and integer types, marking
 * what cannot be converted.
 */
#include "GatewayJson.h"

#include "JsonUtil.h"

#include <cmath>
#include <limits>

namespace GatewayJson {

QDateTime parseTimestamp(const QString &text)
{
    // ISODateWithMs reads the milliseconds when present and accepts their absence.
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

bool readTimestamps(const QJsonObject &json, QDateTime &created, QDateTime &modified, QString &error)
{
    // Both times are parsed before either output is written, so a failure leaves created and
    // modified unchanged.
    QDateTime times[2];
    const QString keys[2] = {QStringLiteral("createdTimestamp"), QStringLiteral("modifiedTimestamp")};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        const QString text = JsonUtil::getString(json, keys[i], true, ok, error);
        if (!ok)
            return false;
        times[i] = parseTimestamp(text);
        if (!times[i].isValid()) {
            error.clear();
            return false;
        }
    }
    created = times[0];
    modified = times[1];
    return true;
}

void appendCategoryIds(const QJsonArray &array, QList<int> &ids)
{
    for (const QJsonValue &value : array) {
        // 0.5 is never whole, so a non-number fails the same test as a fraction: 7 stays 7, while
        // 7.5 and "7" become -999.
        const double number = value.isDouble() ? value.toDouble() : 0.5;
        // The range is checked before the cast, as converting an out-of-range double to int is
        // undefined.
        const bool whole = std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
                           number <= std::numeric_limits<int>::max();
        ids.append(whole ? int(number) : invalidCategoryId);
    }
}

} // namespace GatewayJson
