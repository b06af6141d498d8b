#pragma once

#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

// A view on the program's configuration tree: nested groups of values addressed with "/"-separated keys.
// Copies share one tree and each carries its own key prefix, so a view on "colors/dark" reads "MAIN_BG"
// where the root view needs "colors/dark/MAIN_BG". Once a settings store is attached, every write
// through any view is written through to the store as well.
class ConfigManager
{
public:
    ConfigManager();

    // Loads the file, then every file its "config_files" group names, in the order of their names.
    void load(const QString &path);
    // Merges the top-level object of one JSON file into the tree, replacing top-level keys as a whole.
    bool loadFile(const QString &path);
    // Writes the whole tree, not only this view's part, as indented JSON.
    bool saveToFile(const QString &path) const;
    // Copies every key of the store into the tree, then writes through to it. The store must outlive the tree.
    void attachSettings(QSettings *settings);

    ConfigManager root() const;
    ConfigManager subConfig(const QString &key) const;
    QStringList prefix() const;
    // True when every component of the prefix followed by the key names a group.
    bool hasPrefix(const QString &key) const;

    QVariant readValue(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void writeValue(const QString &key, const QVariant &value);
    void deleteValue(const QString &key);

    // The typed getters compare the stored type exactly: a QString "true" is no bool.
    QString readString(const QString &key, const QString &defaultValue = QString()) const;
    bool readBool(const QString &key, bool defaultValue = false) const;
    // Numbers, booleans and strings convert; a string that holds no number gives 0.
    int readInt(const QString &key, int defaultValue = 0) const;
    QJsonArray readArray(const QString &key) const;

    void writeString(const QString &key, const QString &value);
    void writeBool(const QString &key, bool value);
    void writeInt(const QString &key, int value);

    // The direct children of this view's group as strings; nested groups and lists give "".
    QMap<QString, QString> toStringMap() const;
    void writeStringMap(const QMap<QString, QString> &values);

private:
    struct SharedTree;
    struct ResolvedKey
    {
        QStringList groups;
        QString leaf;
    };

    ConfigManager(std::shared_ptr<SharedTree> tree, QStringList prefix);

    ResolvedKey resolve(const QString &key) const;
    // The map named by the groups, or null after logging the first component that is no group.
    const QVariantMap *findGroup(const QStringList &groups, const char *caller) const;
    void copySettingsGroup(QSettings &settings, ConfigManager &view);

    std::shared_ptr<SharedTree> m_tree;
    QStringList m_prefix;
};
