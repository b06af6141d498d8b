#pragma once

#include <QJsonObject>
#include <QString>

// Whether the service keeps the user's private space locked.
class PrivateSpaceLockedTO
{
public:
    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    bool privatespaceLocked = false;

private:
    QString m_errorString;
};
