/*
 * Answers questions about the brand, its features and its data locations from a ConfigManager
 * tree. create() has to run before instance() gives an object. The constructor copies the brand
 * strings once, whereas the feature switches go back to the tree on every call. The two name
 * length limits are also read just once, into file-level variables, so their static getters work
 * without an object. Paths are put together on each call from a standard location and the stored
 * names; nothing here creates or checks a file.
 */
#include "ClientConfig.h"

#include "BrandKeys.h"
#include "ConfigManager.h"

#include <QDir>
#include <QStandardPaths>

namespace {

ClientConfig *processConfig = nullptr;
// Both limits start at 128, so the static getters give a usable number even before create() has
// run. The constructor then overwrites them.
int processMaxFileNameSize = 128;
int processMaxDirNameSize = 128;

const QString defaultCrashReportEmail = QStringLiteral("support@kelvara.example");

// Puts the name under the "brand" group, so "appName" reads "brand/appName". A value stored as
// anything but a string counts as absent and gives the default.
QString brandString(const ConfigManager *config, const char *name, const QString &defaultValue = QString())
{
    return config->readString(QStringLiteral("brand/") + QLatin1String(name), defaultValue);
}

// Qt lists the writable location first. value(0) gives an empty string where the list is empty,
// while an index operator would need at least one element.
QString firstLocation(QStandardPaths::StandardLocation type)
{
    return QStandardPaths::standardLocations(type).value(0);
}

} // namespace

void ClientConfig::create(ConfigManager *config)
{
    if (!processConfig)
        processConfig = new ClientConfig(config);
}

ClientConfig *ClientConfig::instance()
{
    return processConfig;
}

// The public fields are const, so they can only be filled in this initializer list. Only
// crashReportEmail has a default of its own; the other strings stay empty when the tree lacks
// them.
ClientConfig::ClientConfig(ConfigManager *config)
    : config(config), appName(brandString(config, "appName")), appNameInternal(brandString(config, "appNameInternal")),
      domainReverse(brandString(config, "domainReverse")), appVersion(brandString(config, "appVersion")),
      coreAppVersion(config->readString(QStringLiteral("core/appVersion"))),
      localSyncDirName(brandString(config, "localSyncDirName")),
      apiVersion(config->readInt(QStringLiteral("brand/apiVersion"), 0)), brand(brandString(config, "brand")),
      devstage(brandString(config, "devstage")), orgNameShort(brandString(config, "orgNameShort")),
      executable(brandString(config, "executable")),
      crashReportEmail(brandString(config, "crashReportEmail", defaultCrashReportEmail)),
      m_appConfig(std::make_unique<AppConfig>())
{
    processMaxFileNameSize = config->readInt(QStringLiteral("feature/maxFileNameSize"), 128);
    processMaxDirNameSize = config->readInt(QStringLiteral("feature/maxDirNameSize"), 128);
    // The brand's choice becomes the default of the same AppConfig key that decryptWhenOffline()
    // reads. Without the feature key the default is false.
    const bool defaultDecryptWhenOffline = config->readBool(QStringLiteral("feature/defaultDecryptWhenOffline"), false);
    m_appConfig->setDefaults({{QStringLiteral("app/decrypt_when_offline"), defaultDecryptWhenOffline}});
}

AppConfig *ClientConfig::appConfig() const
{
    return m_appConfig.get();
}

bool ClientConfig::isEncryptionEnabled() const
{
    // Only a stored boolean counts: a missing key, the number 1 or the string "true" all leave the
    // feature off. The other switches below follow the same rule.
    return config->readBool(QStringLiteral("feature/encryption"), false);
}

bool ClientConfig::isStatusEnabled() const
{
    return config->readBool(QStringLiteral("feature/status"), false);
}

bool ClientConfig::isForceEncryption() const
{
    return config->readBool(QStringLiteral("feature/forceEncryption"), false);
}

bool ClientConfig::isDeepLinksEnabled() const
{
    return config->readBool(QStringLiteral("feature/deepLinks"), false);
}

bool ClientConfig::isDarkModeEnabled() const
{
    return config->readBool(QStringLiteral("feature/darkMode"), false);
}

QList<int> ClientConfig::disabledWizardPages() const
{
    QList<int> pages;
    // The array is read through a view on "feature", and a missing key or a value that is no list
    // gives an empty result. The order is kept: [3, "x", 5] gives 3, 0, 5.
    const QJsonArray list =
        config->subConfig(QStringLiteral("feature")).readArray(QStringLiteral("disabledWizardPages"));
    for (const QJsonValue &page : list)
        pages.append(page.toInt(0));
    return pages;
}

bool ClientConfig::decryptWhenOffline() const
{
    // The encryption switch is tested first, so a stored preference has no effect while the brand
    // has encryption off.
    return isEncryptionEnabled() && m_appConfig->value(QStringLiteral("app/decrypt_when_offline"), true).toBool();
}

int ClientConfig::maxFileNameSize()
{
    return processMaxFileNameSize;
}

int ClientConfig::maxDirNameSize()
{
    return processMaxDirNameSize;
}

bool ClientConfig::isBriselBrand() const
{
    return brand == BrandKeys::brisel;
}

bool ClientConfig::isHalvornBrand() const
{
    return brand == BrandKeys::halvorn;
}

bool ClientConfig::isVrkBrand() const
{
    return brand == BrandKeys::vrk;
}

QString ClientConfig::logFilePath() const
{
    // The multi-argument arg() replaces both markers in one pass, so a "%2" that happens to be
    // part of the directory is not filled in by mistake.
    return QStringLiteral("%1/%2.log").arg(firstLocation(QStandardPaths::CacheLocation), appNameInternal);
}

QString ClientConfig::defaultLogFilePath() const
{
    return logFilePath();
}

QString ClientConfig::legacyLogFilePath() const
{
    return QStringLiteral("%1/.%2.log").arg(QDir::homePath(), appNameInternal);
}

QString ClientConfig::oldCacheLogFilePath() const
{
    return QStringLiteral("%1/%2/%3.log")
        .arg(firstLocation(QStandardPaths::GenericCacheLocation), appNameInternal, appNameInternal);
}

QString ClientConfig::databasePath() const
{
    return QStringLiteral("%1/%2.%3.db3")
        .arg(firstLocation(QStandardPaths::ConfigLocation), domainReverse, appNameInternal);
}

QString ClientConfig::defaultDatabasePath() const
{
    return databasePath();
}

QString ClientConfig::legacyDatabasePath() const
{
    return QStringLiteral("%1/.%2.db3").arg(QDir::homePath(), appNameInternal);
}

QString ClientConfig::oldDatabasePath() const
{
    return QStringLiteral("%1/%2.%3.db3")
        .arg(firstLocation(QStandardPaths::GenericConfigLocation), domainReverse, appNameInternal);
}

// With the cache directory "/c" and the internal name "app" this gives "/c/app.daemon.%3.log". A
// later arg() call fills the lowest marker left in the text, which is %3 as long as directory and
// name bring in none of their own.
QString ClientConfig::daemonLogFilePattern() const
{
    // Two-argument arg() fills %1 and %2 in one pass and leaves %3 alone.
    return QStringLiteral("%1/%2.daemon.%3.log").arg(firstLocation(QStandardPaths::CacheLocation), appNameInternal);
}

QString ClientConfig::credentialListName() const
{
    return QStringLiteral("%1.uclist").arg(appNameInternal);
}

QString ClientConfig::databaseCredentialListName() const
{
    return QStringLiteral("%1_db.uclist").arg(appNameInternal);
}
