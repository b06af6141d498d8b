// What the client reads back from its own files, which anything with the user's rights may have changed:
// a JSON configuration file, the credential document of the credential store, and the server list with
// its saved selection. What was read, written again, must read back the same.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdlib>

#include "ConfigManager.h"
#include "FuzzSupport.h"
#include "IAppConfig.h"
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
    const SecureSettings again = SecureSettings::fromBytes(SecureSettings::toBytes(document, attributeForm), attributeForm);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUpQt();
    FuzzSupport::InputReader input(data, size);
    switch (input.byte() % 3) {
    case 0: configurationFile(input); break;
    case 1: credentialDocument(input); break;
    default: serverList(input); break;
    }
    return 0;
}
