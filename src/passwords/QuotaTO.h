#pragma once

#include <QJsonObject>
#include <QString>

// How many passwords the private safe holds on the gateway, and how many it may hold.
class QuotaTO
{
public:
    bool loadFromJsonObject(const QJsonObject &json);
    QJsonObject toJsonObject() const;
    void logJsonFormatted() const;
    void logJsonCompact() const;
    QString errorString() const { return m_errorString; }

    int getPasswordsUsed() const { return passwordsUsed; }
    int getPasswordQuota() const { return passwordQuota; }

private:
    int passwordsUsed = 0;
    int passwordQuota = 0;
    QString m_errorString;
};
