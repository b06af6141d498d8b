/*
 * Keeps the configuration as nested QVariantMaps in one SharedTree that every view made by root()
 * or subConfig() points to. Keys are split at "/" and put behind the view's prefix; reads walk the
 * groups through findGroup(), and writes create the groups they lack. JSON files go straight into
 * the root of the tree, whatever the view's prefix. After attachSettings(), writeValue() and
 * deleteValue() change the tree first and then the QSettings store, while reads use the tree
 * alone.
 */
#include "ConfigManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtDebug>

// Held by shared_ptr, so the tree lives as long as the last view on it, and a store attached
// through one view serves them all.
struct ConfigManager::SharedTree
{
    QVariantMap root;
    QSettings *settings = nullptr; // not owned; bound only after the initial copy
};

namespace {

// The group stored in a value, or null when the value holds anything else.
const QVariantMap *asGroup(const QVariant &value)
{
    // The exact type test is what makes the cast valid: constData() is an untyped pointer to
    // whatever the variant holds.
    if (value.typeId() != QMetaType::QVariantMap)
        return nullptr;
    return static_cast<const QVariantMap *>(value.constData());
}

// Mutable access to a group inside the tree; data() detaches, so the change lands in the tree itself.
QVariantMap *asMutableGroup(QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return nullptr;
    return static_cast<QVariantMap *>(value.data());
}

// Arrays from JSON arrive as QVariantList, while a value written or copied from the settings store
// may be a QStringList.
bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

void logUnknownPrefix(const char *caller, const QString &component)
{
    // A null caller keeps the lookup silent, which hasPrefix() uses because a missing group is an
    // ordinary answer there.
    if (caller)
        qInfo("ConfigManager::%s: unknown prefix: %s", caller, qPrintable(component));
}

// Enters one settings group per component and leaves them all again when it goes out of scope.
class SettingsGroupScope
{
public:
    SettingsGroupScope(QSettings &settings, const QStringList &groups) : m_settings(settings), m_depth(groups.size())
    {
        // beginGroup() nests below the group already open, so the components add up to the full
        // path, and the destructor must call endGroup() exactly as often.
        for (const QString &group : groups)
            m_settings.beginGroup(group);
    }
    ~SettingsGroupScope()
    {
        for (int i = 0; i < m_depth; ++i)
            m_settings.endGroup();
    }
    // A copy would leave the same groups a second time.
    SettingsGroupScope(const SettingsGroupScope &) = delete;
    SettingsGroupScope &operator=(const SettingsGroupScope &) = delete;

private:
    QSettings &m_settings;
    int m_depth;
};

} // namespace

ConfigManager::ConfigManager() : m_tree(std::make_shared<SharedTree>()) {}

ConfigManager::ConfigManager(std::shared_ptr<SharedTree> tree, QStringList prefix)
    : m_tree(std::move(tree)), m_prefix(std::move(prefix))
{
}

void ConfigManager::load(const QString &path)
{
    loadFile(path);
    // toStringMap() returns a copy, so the loop stays valid even if one of the loaded files
    // replaces "config_files" itself. Files named by such a replacement are not followed. A file
    // that can't be read is logged and the next one is still loaded.
    const QMap<QString, QString> files = subConfig(QStringLiteral("config_files")).toStringMap();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        loadFile(it.value());
}

bool ConfigManager::loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Couldn't open %s", qPrintable(path));
        return false;
    }
    // An empty file or broken JSON gives a null document and leaves the tree untouched, whereas
    // "{}" is valid and merges nothing.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isNull()) {
        qInfo("Error in parsing of %s", qPrintable(path));
        return false;
    }
    // A top-level array merges nothing; later files replace whole top-level groups.
    const QVariantMap content = document.object().toVariantMap();
    // insert() replaces, it does not merge deeper: if "colors" holds a and b and a later file has
    // "colors" with only a, then b is gone. The attached store is not written here.
    for (auto it = content.cbegin(); it != content.cend(); ++it)
        m_tree->root.insert(it.key(), it.value());
    return true;
}

bool ConfigManager::saveToFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("Couldn't open %s", qPrintable(path));
        return false;
    }
    file.write(QJsonDocument(QJsonObject::fromVariantMap(m_tree->root)).toJson(QJsonDocument::Indented));
    file.close();
    return true;
}

void ConfigManager::attachSettings(QSettings *settings)
{
    // Null changes nothing, so a store attached earlier stays in use.
    if (!settings)
        return;
    ConfigManager view = root();
    // The copy has to come before the binding. With the store already bound, each writeValue()
    // would write back into it while copySettingsGroup() has a group open, and a key of "a" would
    // land in "a/a". Values of the store replace loaded ones with the same key.
    copySettingsGroup(*settings, view);
    m_tree->settings = settings;
}

// Walks the store depth first. The view's prefix and the open settings group move down and up
// together, so both always name the same place; every append and beginGroup() needs its
// counterpart after the recursion.
void ConfigManager::copySettingsGroup(QSettings &settings, ConfigManager &view)
{
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        view.writeValue(key, settings.value(key));
    const QStringList groups = settings.childGroups();
    for (const QString &group : groups) {
        view.m_prefix.append(group);
        settings.beginGroup(group);
        copySettingsGroup(settings, view);
        settings.endGroup();
        view.m_prefix.removeLast();
    }
}

ConfigManager ConfigManager::root() const
{
    return ConfigManager(m_tree, QStringList());
}

ConfigManager ConfigManager::subConfig(const QString &key) const
{
    // The key is not checked against the tree, so a view may name a group that does not exist yet.
    // A leading or doubled slash adds an empty component.
    return ConfigManager(m_tree, m_prefix + key.split(QLatin1Char('/')));
}

QStringList ConfigManager::prefix() const
{
    return m_prefix;
}

bool ConfigManager::hasPrefix(const QString &key) const
{
    return findGroup(m_prefix + key.split(QLatin1Char('/')), nullptr) != nullptr;
}

// On a view of "colors", the key "dark/MAIN_BG" gives the groups "colors", "dark" and the leaf
// "MAIN_BG". split() returns at least one element, so there is always a leaf to take.
ConfigManager::ResolvedKey ConfigManager::resolve(const QString &key) const
{
    ResolvedKey resolved;
    resolved.groups = m_prefix + key.split(QLatin1Char('/'));
    resolved.leaf = resolved.groups.takeLast();
    return resolved;
}

const QVariantMap *ConfigManager::findGroup(const QStringList &groups, const char *caller) const
{
    // No groups at all means the root itself. The pointer returned leads into the live tree, so it
    // is to be used before the next write.
    const QVariantMap *group = &m_tree->root;
    for (const QString &component : groups) {
        const auto entry = group->constFind(component);
        group = entry == group->cend() ? nullptr : asGroup(entry.value());
        if (!group) {
            logUnknownPrefix(caller, component);
            return nullptr;
        }
    }
    return group;
}

// The default covers both a missing group and a missing leaf, but only the missing group is
// logged.
QVariant ConfigManager::readValue(const QString &key, const QVariant &defaultValue) const
{
    const ResolvedKey resolved = resolve(key);
    const QVariantMap *group = findGroup(resolved.groups, "readValue");
    if (!group)
        return defaultValue;
    return group->value(resolved.leaf, defaultValue);
}

void ConfigManager::writeValue(const QString &key, const QVariant &value)
{
    const ResolvedKey resolved = resolve(key);
    QVariantMap *group = &m_tree->root;
    for (const QString &component : resolved.groups) {
        // operator[] adds an invalid variant for a missing component; the type test then turns it
        // into an empty group, so the descent below never meets null.
        QVariant &entry = (*group)[component];
        if (entry.typeId() != QMetaType::QVariantMap)
            entry = QVariantMap(); // a plain value in the way gives room to the group
        group = asMutableGroup(entry);
    }
    group->insert(resolved.leaf, value);

    if (m_tree->settings) {
        // The groups start at the root of the tree, so the store must have no group open at this
        // point. The scope restores that state for the next write.
        SettingsGroupScope scope(*m_tree->settings, resolved.groups);
        m_tree->settings->setValue(resolved.leaf, value);
    }
}

void ConfigManager::deleteValue(const QString &key)
{
    const ResolvedKey resolved = resolve(key);
    QVariantMap *group = &m_tree->root;
    for (const QString &component : resolved.groups) {
        auto entry = group->find(component);
        // Unlike writeValue(), this creates no groups on the way: the first missing one ends the
        // walk with a null group, and the tree stays as it is.
        group = entry == group->end() ? nullptr : asMutableGroup(entry.value());
        if (!group) {
            logUnknownPrefix("deleteValue", component);
            break;
        }
    }
    if (group)
        group->remove(resolved.leaf);

    // The store may hold the key even where the tree has no group, so it is removed there in any case.
    if (m_tree->settings) {
        SettingsGroupScope scope(*m_tree->settings, resolved.groups);
        m_tree->settings->remove(resolved.leaf);
    }
}

QString ConfigManager::readString(const QString &key, const QString &defaultValue) const
{
    const QVariant value = readValue(key);
    return value.typeId() == QMetaType::QString ? value.toString() : defaultValue;
}

bool ConfigManager::readBool(const QString &key, bool defaultValue) const
{
    const QVariant value = readValue(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : defaultValue;
}

int ConfigManager::readInt(const QString &key, int defaultValue) const
{
    const QVariant value = readValue(key);
    // canConvert() judges the type, not the content: with a default of 128, a missing key gives
    // 128 but a stored "abc" gives 0.
    return value.isValid() && value.canConvert<int>() ? value.toInt() : defaultValue;
}

QJsonArray ConfigManager::readArray(const QString &key) const
{
    const QVariant value = readValue(key);
    return isList(value) ? QJsonArray::fromVariantList(value.toList()) : QJsonArray();
}

void ConfigManager::writeString(const QString &key, const QString &value)
{
    writeValue(key, QVariant(value));
}

void ConfigManager::writeBool(const QString &key, bool value)
{
    writeValue(key, QVariant(value));
}

void ConfigManager::writeInt(const QString &key, int value)
{
    writeValue(key, QVariant(value));
}

QMap<QString, QString> ConfigManager::toStringMap() const
{
    QMap<QString, QString> result;
    const QVariantMap *group = findGroup(m_prefix, "toStringMap");
    if (!group)
        return result;
    for (auto it = group->cbegin(); it != group->cend(); ++it)
        result.insert(it.key(), asGroup(it.value()) || isList(it.value()) ? QString() : it.value().toString());
    return result;
}

// Each key goes through writeValue(), so "a/b" writes b into the group a. Children of the group
// that the map does not name are kept.
void ConfigManager::writeStringMap(const QMap<QString, QString> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        writeValue(it.key(), it.value());
}
