/*
 * Stores groups of values either in QSettings below the state group or in a map in memory, chosen
 * by the Persist flag and by whether persisting is still on. loadGroup serves reading, taking and
 * clearing alike, and looks in memory before it turns to the settings. m_flags remembers how a
 * group was stored, which load and clearUserGroups depend on.
 */
#include "SettingsStorage.h"

#include "StateStorageKeys.h"

#include <QSettings>

SettingsStorage::SettingsStorage(QSettings *settings, QObject *parent) : QObject(parent), m_settings(settings) {}

void SettingsStorage::store(const QString &groupKey, const QVariantMap &values, int flags)
{
    // Recorded for memory groups too, so that ReadOnce and PerUser work in both places.
    m_flags.insert(groupKey, flags);
    if (!(flags & Persist) || !m_persisting) {
        m_memoryGroups.insert(groupKey, values);
        return;
    }
    // The two nested groups put a value at "state/<groupKey>/<key>". Both must be ended again, or
    // later calls would work below them.
    m_settings->beginGroup(StateStorageKeys::stateGroup);
    m_settings->beginGroup(groupKey);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    m_settings->endGroup();
    m_settings->endGroup();
    m_settings->sync();
}

void SettingsStorage::store(const QObject *object, const QVariantMap &values, int flags)
{
    store(groupKey(object), values, flags);
}

QVariantMap SettingsStorage::load(const QObject *object)
{
    const QString key = groupKey(object);
    // A group not stored during this run has no flags here, so loading it leaves it in place.
    return loadGroup(key, m_flags.value(key, 0) & ReadOnce);
}

void SettingsStorage::take(const QObject *object)
{
    loadGroup(groupKey(object), true);
}

void SettingsStorage::clearUserGroups()
{
    // loadGroup does not change m_flags, so the iteration stays valid while groups are removed.
    for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it) {
        if (it.value() & PerUser)
            loadGroup(it.key(), true);
    }
}

QSettings *SettingsStorage::settings()
{
    return m_settings;
}

void SettingsStorage::setValue(const QString &group, const QString &key, const QVariant &value)
{
    if (!m_persisting) {
        m_memoryGroups[group].insert(key, value);
        return;
    }
    m_settings->beginGroup(group);
    m_settings->setValue(key, value);
    m_settings->endGroup();
    m_settings->sync();
}

QVariant SettingsStorage::value(const QString &group, const QString &key)
{
    // After stopPersisting, values set since then are found in memory; other keys still come from
    // the settings store.
    if (!m_persisting && m_memoryGroups.value(group).contains(key))
        return m_memoryGroups.value(group).value(key);
    m_settings->beginGroup(group);
    const QVariant result = m_settings->value(key);
    m_settings->endGroup();
    return result;
}

QVariantMap SettingsStorage::loadGroup(const QString &groupKey, bool take)
{
    const auto memory = m_memoryGroups.find(groupKey);
    if (memory != m_memoryGroups.end()) {
        const QVariantMap result = memory.value();
        if (take)
            m_memoryGroups.erase(memory);
        return result;
    }

    QVariantMap result;
    m_settings->beginGroup(StateStorageKeys::stateGroup);
    m_settings->beginGroup(groupKey);
    // allKeys, not childKeys: a value key with a "/" lives in a subgroup of the store.
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys) {
        result.insert(key, m_settings->value(key));
        if (take)
            m_settings->remove(key);
    }
    m_settings->endGroup();
    m_settings->endGroup();
    if (take)
        m_settings->sync();
    return result;
}
