#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The persisted settings of the application. A setting is application-wide or belongs to the
// logged-in user on the selected server; reads fall back to built-in defaults.
class IAppConfig
{
public:
    // Removes each key in its application-wide form.
    virtual void remove(const QStringList &keys) = 0;
    // The stored value, or the default of the plain key (an invalid QVariant when there is none).
    virtual QVariant value(const QString &key, bool appWide) = 0;
    virtual void setValue(const QString &key, const QVariant &value, bool appWide) = 0;

protected:
    // Not deleted through the interface: the owner holds the concrete object.
    ~IAppConfig() = default;
};
