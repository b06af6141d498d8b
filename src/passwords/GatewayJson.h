#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>

// Readers shared by the password gateway's transfer objects.
namespace GatewayJson {

// The marker for a category id that is not a whole 32-bit number.
constexpr int invalidCategoryId = -999;

// An ISO 8601 date and time, with or without milliseconds; invalid when the text is neither.
QDateTime parseTimestamp(const QString &text);

// Appends each element as an integer, and invalidCategoryId for an element that is not one.
void appendCategoryIds(const QJsonArray &array, QList<int> &ids);

} // namespace GatewayJson
