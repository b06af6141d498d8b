#pragma once

#include <QJsonObject>
#include <QString>

// The server's answer to the version check: the oldest accepted and the newest client version.
class ClientVersionTO
{
public:
    // Assigns nothing unless all three keys are present as strings.
    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    QString name() const { return m_name; }
    QString version_compatible() const { return m_versionCompatible; }
    QString version_latest() const { return m_versionLatest; }

private:
    QString m_name;
    QString m_versionCompatible;
    QString m_versionLatest;
    QString m_errorString;
};
