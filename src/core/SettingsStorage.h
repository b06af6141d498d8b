#pragma once

#include "Storage.h"

#include <QMap>
#include <QObject>

// Keeps persisted groups below "state" of the settings store and the others in memory for this run.
class SettingsStorage : public QObject, public Storage
{
    Q_OBJECT
public:
    // The settings object is not owned and must outlive the storage.
    SettingsStorage(QSettings *settings, QObject *parent = nullptr);

    void store(const QString &groupKey, const QVariantMap &values, int flags) override;
    void store(const QObject *object, const QVariantMap &values, int flags) override;
    QVariantMap load(const QObject *object) override;
    void take(const QObject *object) override;
    void clearUserGroups() override;
    QSettings *settings() override;
    void setValue(const QString &group, const QString &key, const QVariant &value) override;
    QVariant value(const QString &group, const QString &key) override;
    void stopPersisting() override { m_persisting = false; }

private:
    QVariantMap loadGroup(const QString &groupKey, bool take);

    QSettings *m_settings;
    QMap<QString, int> m_flags;                // of every group stored during this run
    QMap<QString, QVariantMap> m_memoryGroups; // the groups that are not persisted
    bool m_persisting = true;
};
