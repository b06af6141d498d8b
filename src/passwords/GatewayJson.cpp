#include "GatewayJson.h"

#include <cmath>
#include <limits>

namespace GatewayJson {

QDateTime parseTimestamp(const QString &text)
{
    // ISODateWithMs reads the milliseconds when present and accepts their absence.
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

void appendCategoryIds(const QJsonArray &array, QList<int> &ids)
{
    for (const QJsonValue &value : array) {
        const double number = value.isDouble() ? value.toDouble() : 0.5;
        const bool whole = std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
                           number <= std::numeric_limits<int>::max();
        ids.append(whole ? int(number) : invalidCategoryId);
    }
}

} // namespace GatewayJson
