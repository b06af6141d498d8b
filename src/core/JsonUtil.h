#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Readers of JSON texts. Every helper reports through ok and error instead of throwing, so a reader can stop
// at the first failing member and log the text. On failure the result is the type's empty value.
class JsonUtil
{
public:
    static QJsonObject parseObject(const QByteArray &json, bool &ok, QString &error);
    static QJsonObject parseObjectFromString(const QString &json, bool &ok, QString &error);

    static int getInt(QJsonObject object, const QString &key, bool required, bool &ok, QString &error);
    static qint64 getInt64(QJsonObject object, const QString &key, bool required, bool &ok, QString &error);
    static bool getBool(QJsonObject object, const QString &key, bool required, bool &ok, QString &error);
    static QString getString(QJsonObject object, const QString &key, bool required, bool &ok, QString &error);
    static QJsonObject getObject(QJsonObject object, const QString &key, bool required, bool &ok, QString &error);
    static QJsonArray getArray(QJsonObject object, const QString &key, bool required, bool &ok, QString &error);

    static QJsonObject toObject(QJsonValue value, bool &ok, QString &error);
    static QString toCompactString(const QJsonObject &object);

private:
    // Shared first steps of every getter: an empty object or a missing key. Returns true when the caller
    // should go on and examine the member, false when ok and error already hold the answer.
    static bool findMember(const QJsonObject &object, const QString &key, bool required, bool &ok, QString &error,
                           QJsonValue &member);
    // findMember followed by the type check; true with ok set when member holds an accepted value.
    static bool readMember(const QJsonObject &object, const QString &key, bool required, bool &ok, QString &error,
                           bool (QJsonValue::*accepts)() const, const char *typeErrorEnding, QJsonValue &member);
    static void typeError(const QString &key, const char *ending, bool &ok, QString &error);
    static void success(bool &ok, QString &error);
};
