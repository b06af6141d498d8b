#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Readers shared by the password gateway's transfer objects.
namespace GatewayJson {

// The marker for a category id that is not a whole 32-bit number.
constexpr int invalidCategoryId = -999;

// An ISO 8601 date and time, with or without milliseconds; invalid when the text is neither.
QDateTime parseTimestamp(const QString &text);

// Reads "createdTimestamp" and "modifiedTimestamp" in this order. A missing or mistyped member leaves the
// JSON reader's text in error; an invalid time fails with an empty error.
bool readTimestamps(const QJsonObject &json, QDateTime &created, QDateTime &modified, QString &error);

// Appends each element as an integer, and invalidCategoryId for an element that is not one.
void appendCategoryIds(const QJsonArray &array, QList<int> &ids);

} // namespace GatewayJson
