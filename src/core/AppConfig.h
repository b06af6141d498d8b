#pragma once

#include "IAppConfig.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The settings store of the current user (QSettings with the application's organisation and
// application names). Each call opens and closes its own settings object, so a write is seen
// at once by every other reader.
class AppConfig : public QObject, public IAppConfig
{
    Q_OBJECT
public:
    explicit AppConfig(QObject *parent = nullptr);

    // Fills the built-in defaults, then lets the overrides replace or add entries.
    void setDefaults(const QVariantMap &overrides);
    // The keys that have a built-in default.
    QStringList defaultKeys() const { return m_defaults.keys(); }

    void remove(const QStringList &keys) override;
    QVariant value(const QString &key, bool appWide) override;
    void setValue(const QString &key, const QVariant &value, bool appWide) override;

    // The key as stored: unchanged when application-wide, else below "user/<server prefix>/<user id>/".
    static QString userKey(const QString &key, bool appWide);
    // The group that holds the keys of one user of a server: "user/<server prefix>/<account name>".
    static QString userGroup(const QString &serverPrefix, const QString &accountName);

private:
    QHash<QString, QVariant> m_defaults;
};
