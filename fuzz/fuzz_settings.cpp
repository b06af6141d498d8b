// What the client reads back from its own files, which anything with the user's rights may have changed:
// a JSON configuration file, the credential document of the credential store, the server list with
// its saved selection, and the settings file: the proxy credentials stored in it and every key that has
// a built-in default. What was read, written again, must read back the same; what is refused changes
// nothing.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

#include "AppConfig.h"
#include "ConfigManager.h"
#include "FuzzSupport.h"
#include "IAppConfig.h"
#include "NetProxy.h"
#include "SecureSettings.h"
#include "ServerList.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void configurationFile(FuzzSupport::InputReader &input)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("config.json"));
    const QString first = folder.filePath(QStringLiteral("first.json"));
    const QString second = folder.filePath(QStringLiteral("second.json"));
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(input.rest());
    file.close();

    ConfigManager config;
    if (!config.loadFile(path))
        return;
    for (const QString &key : {QStringLiteral("config_files"), QStringLiteral("colors/dark/MAIN_BG"),
                               QStringLiteral("servers"), QStringLiteral("a/b/c")}) {
        config.readValue(key);
        config.hasPrefix(key);
        config.subConfig(key).readValue(QStringLiteral("x"));
    }
    check(config.saveToFile(first));
    ConfigManager again;
    check(again.loadFile(first));
    check(again.saveToFile(second));
    check(fileBytes(first) == fileBytes(second));
}

void credentialDocument(FuzzSupport::InputReader &input)
{
    const bool attributeForm = input.byte() & 1;
    KeychainData data;
    const int attributes = input.byte() % 4;
    for (int i = 0; i < attributes; ++i)
        data.attributes.insert(QString::fromUtf8(input.part()), input.part());
    data.bytes = input.rest();
    const SecureSettings document = SecureSettings::fromBytes(data, attributeForm);
    if (!document.isValid())
        return;
    const SecureSettings again =
        SecureSettings::fromBytes(SecureSettings::toBytes(document, attributeForm), attributeForm);
    check(again.isValid());
    check(again.toJsonObject(attributeForm) == document.toJsonObject(attributeForm));
    SecureSettings merged = again;
    SecureSettings other = document;
    merged.mergeLocalKeys(other);
}

class MemorySettings : public IAppConfig
{
public:
    void remove(const QStringList &keys) override
    {
        for (const QString &key : keys)
            m_values.remove(key);
    }
    QVariant value(const QString &key, bool) override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value, bool) override { m_values.insert(key, value); }

private:
    QVariantMap m_values;
};

void serverList(FuzzSupport::InputReader &input)
{
    MemorySettings settings;
    const QString saved = QString::fromUtf8(input.part());
    settings.setValue(QStringLiteral("net/server"), saved, true);
    const QJsonArray configured = QJsonDocument::fromJson(input.rest()).array();
    ServerList list(configured, &settings);
    check(list.count() >= configured.size() + 2);
    if (list.selectedServer())
        check(list.findByPrefix(list.selectedServer()->prefix()) != nullptr);
    for (int i = 0; i < list.count(); ++i) {
        ServerEntry *entry = list.entryAt(i);
        check(entry != nullptr);
        list.findEntry(entry->name());
        list.findByUrl(entry->url());
    }
    list.setCustomUrl(saved);
}

// The settings file as the program names it, in a folder of its own for each input: the settings
// layer keeps files it has read and would not notice one rewritten within the same instant. The
// stored-string key is a fixed one, so that a seed can carry a password stored under it.
class SettingsFile
{
public:
    explicit SettingsFile(const QByteArray &content)
    {
        static QTemporaryDir home;
        static const bool prepared = prepare(home);
        check(prepared);
        static int count = 0;
        m_folder = home.filePath(QStringLiteral("settings-%1").arg(++count));
        check(QDir().mkpath(m_folder + QStringLiteral("/Halvorn")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder);
        m_path = m_folder + QStringLiteral("/Halvorn/kelvara.conf");
        QFile file(m_path);
        check(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        check(QSettings().fileName() == m_path);
    }
    ~SettingsFile() { QDir(m_folder).removeRecursively(); }

    QByteArray bytes() const { return fileBytes(m_path); }

private:
    static bool prepare(const QTemporaryDir &home)
    {
        if (!home.isValid())
            return false;
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        QCoreApplication::setOrganizationName(QStringLiteral("Halvorn"));
        QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
        const QString keyFolder = home.filePath(QStringLiteral("data/Halvorn/kelvara"));
        QFile key(keyFolder + QStringLiteral("/stored-strings.key"));
        if (!QDir().mkpath(keyFolder) || !key.open(QIODevice::WriteOnly))
            return false;
        key.write("storedStringKey=" + QByteArray(32, 'k').toHex() + "\nstoredStringIv=" + QByteArray(16, 'v').toHex() +
                  "\n");
        return key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QString m_folder;
    QString m_path;
};

// The stored proxy credentials, asked for the host and port the input names: a refused load leaves
// the proxy and the file as they were; a load that succeeds saves and loads back the same.
void proxySettings(FuzzSupport::InputReader &input)
{
    const QString asked = QString::fromUtf8(input.part());
    const QByteArray content = input.rest();
    SettingsFile file(content);
    AppConfig settings;
    NetProxy proxy(&settings);
    proxy.setHostPort(QStringLiteral("before.invalid"), 1);
    proxy.setUser(QStringLiteral("user before"));
    proxy.setPassword(QStringLiteral("password before"));
    const bool loaded = proxy.loadFromSettings(asked);
    check(file.bytes() == content);
    if (!loaded) {
        check(proxy.url() == QStringLiteral("before.invalid:1"));
        check(proxy.user() == QStringLiteral("user before"));
        check(proxy.password() == QStringLiteral("password before"));
        return;
    }
    check(proxy.url() == asked);
    check(proxy.user() == settings.value(QStringLiteral("net/proxy_user"), true).toString());
    proxy.saveToSettings();
    NetProxy again(&settings);
    check(again.loadFromSettings(asked));
    check(again.url() == proxy.url());
    check(again.user() == proxy.user());
    check(again.password() == proxy.password());
    check(NetProxy::removeFromSettings(asked, &settings));
    check(!NetProxy(&settings).loadFromSettings(asked));
}

// A value as the program takes it: converted to the type of its built-in default.
QVariant typed(const QVariant &value, QMetaType type)
{
    QVariant converted = value;
    if (!converted.convert(type))
        return QVariant(type);
    return converted;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    return a.metaType() == b.metaType() && a == b;
}

// Every key with a built-in default, read from the input's settings file, both application-wide
// and for the current user: each value taken as its default's type and written into a new file
// reads back the same.
void startSettings(FuzzSupport::InputReader &input)
{
    const QByteArray content = input.rest();
    QList<std::pair<QString, QVariant>> values;
    QHash<QString, QMetaType> types;
    {
        SettingsFile empty(QByteArray{});
        AppConfig defaults;
        defaults.setDefaults({});
        for (const QString &key : defaults.defaultKeys())
            types.insert(key, defaults.value(key, true).metaType());
    }
    {
        SettingsFile file(content);
        AppConfig settings;
        settings.setDefaults({});
        for (auto it = types.cbegin(); it != types.cend(); ++it) {
            for (const bool appWide : {true, false})
                values.append(
                    {AppConfig::userKey(it.key(), appWide), typed(settings.value(it.key(), appWide), it.value())});
        }
        QSettings().allKeys();
        check(file.bytes() == content);
    }
    SettingsFile written(QByteArray{});
    {
        QSettings store;
        for (const auto &[key, value] : values)
            store.setValue(key, value);
    }
    QSettings store;
    for (const auto &[key, value] : values)
        check(sameValue(typed(store.value(key), value.metaType()), value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUpQt();
    FuzzSupport::InputReader input(data, size);
    switch (input.byte() % 5) {
    case 0:
        configurationFile(input);
        break;
    case 1:
        credentialDocument(input);
        break;
    case 2:
        serverList(input);
        break;
    case 3:
        proxySettings(input);
        break;
    default:
        startSettings(input);
        break;
    }
    return 0;
}
