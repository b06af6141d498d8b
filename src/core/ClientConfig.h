#pragma once

#include "AppConfig.h"

#include <QList>
#include <QString>

#include <memory>

class ConfigManager;

// The brand of this build: names, version, feature switches and data locations, read from the
// built-in configuration tree. One object per process, created at start and never destroyed;
// the brand strings are read once and never change, the feature switches read the tree each time.
class ClientConfig
{
public:
    // Creates the process-wide object from the tree (not owned; it must live for the whole run).
    // A second call leaves the first object in place.
    static void create(ConfigManager *config);
    // Null before create().
    static ClientConfig *instance();

    explicit ClientConfig(ConfigManager *config);
    ClientConfig(const ClientConfig &) = delete;
    ClientConfig &operator=(const ClientConfig &) = delete;

    ConfigManager *const config;
    const QString appName;
    const QString appNameInternal;
    const QString domainReverse;
    const QString appVersion;
    const QString coreAppVersion;
    const QString localSyncDirName;
    const qint32 apiVersion;
    const QString brand;
    const QString devstage;
    const QString orgNameShort;
    const QString executable;
    const QString crashReportEmail;

    AppConfig *appConfig() const;

    bool isEncryptionEnabled() const;
    bool isStatusEnabled() const;
    bool isForceEncryption() const;
    bool isDeepLinksEnabled() const;
    bool isDarkModeEnabled() const;
    // Setup-wizard pages to leave out; an element that is no number gives 0.
    QList<int> disabledWizardPages() const;
    // Only where local encryption is offered at all.
    bool decryptWhenOffline() const;

    // Limits on file and folder name lengths ("feature/maxFileNameSize", "feature/maxDirNameSize").
    static int maxFileNameSize();
    static int maxDirNameSize();

    bool isBriselBrand() const;
    bool isHalvornBrand() const;
    bool isVrkBrand() const;

    QString logFilePath() const;
    QString defaultLogFilePath() const;
    QString legacyLogFilePath() const;
    QString oldCacheLogFilePath() const;
    QString databasePath() const;
    QString defaultDatabasePath() const;
    QString legacyDatabasePath() const;
    QString oldDatabasePath() const;
    // Keeps "%3" for the caller to fill in.
    QString daemonLogFilePattern() const;
    QString credentialListName() const;
    QString databaseCredentialListName() const;

private:
    const std::unique_ptr<AppConfig> m_appConfig;
};
