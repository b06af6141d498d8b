#pragma once

#include <QJsonObject>
#include <QString>

// The state of the account's data inheritance and when it is or was executed.
class DataInheritanceInfoTO
{
public:
    static const QString activationStatusKey;
    static const QString executionTimeKey;

    DataInheritanceInfoTO() = default;

    bool loadFromJsonObject(const QJsonObject &data);

    QString activationStatus() const { return m_activationStatus; }
    QString executionTime() const { return m_executionTime; }
    QString errorString() const { return m_errorString; }

private:
    QString m_activationStatus;
    QString m_executionTime;
    QString m_errorString;
};
