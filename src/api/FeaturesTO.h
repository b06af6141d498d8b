#pragma once

#include <QJsonObject>
#include <QString>

// The feature flags of the password gateway; only whether the private safe's passwords live in the
// password component is read.
class FeaturesTO
{
public:
    static const QString featureFlagsKey;
    static const QString privateSafeUsesTarvekKey;

    bool loadFromJsonObject(const QJsonObject &data);

    bool privateSafeUsesTarvekFlag() const { return m_privateSafeUsesTarvekFlag; }
    QString errorString() const { return m_errorString; }

private:
    bool m_privateSafeUsesTarvekFlag = false;
    QString m_errorString;
};
