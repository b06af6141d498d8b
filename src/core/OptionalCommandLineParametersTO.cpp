/*
 * Converts an op and a path to a JSON object and back, taking the key names from
 * InstanceMessageKeys in both directions so that they agree. The string form and both log methods
 * build on toJsonObject.
 */
#include "OptionalCommandLineParametersTO.h"

#include "InstanceMessageKeys.h"
#include "JsonUtil.h"

#include <QJsonDocument>

OptionalCommandLineParametersTO::OptionalCommandLineParametersTO(QString op, QString fullPathName)
    : m_op(std::move(op)), m_fullPathName(std::move(fullPathName))
{
}

QJsonObject OptionalCommandLineParametersTO::toJsonObject() const
{
    return QJsonObject{{InstanceMessageKeys::op, m_op}, {InstanceMessageKeys::fullPathName, m_fullPathName}};
}

QString OptionalCommandLineParametersTO::toJsonString() const
{
    return JsonUtil::toCompactString(toJsonObject());
}

bool OptionalCommandLineParametersTO::fromJson(const QJsonObject &object)
{
    bool ok = false;
    const QString op = JsonUtil::getString(object, InstanceMessageKeys::op, true, ok, m_errorText);
    if (!ok)
        return false;
    // Stored before the path is read: {"op":"wakeUp"} makes fromJson return false, yet op() is
    // "wakeUp" and errorText() names the missing key. The path then keeps the value it had before
    // the call.
    m_op = op;
    const QString path = JsonUtil::getString(object, InstanceMessageKeys::fullPathName, true, ok, m_errorText);
    if (!ok)
        return false;
    m_fullPathName = path;
    return true;
}

void OptionalCommandLineParametersTO::logJsonFormatted() const
{
    qDebug("OptionalCommandLineParametersTO::logJsonFormatted: Indented JSON data:\n%s",
           QJsonDocument(toJsonObject()).toJson(QJsonDocument::Indented).constData());
}

void OptionalCommandLineParametersTO::logJsonCompact() const
{
    qDebug("OptionalCommandLineParametersTO::logJsonCompact: Compact JSON data: %s", qUtf8Printable(toJsonString()));
}
