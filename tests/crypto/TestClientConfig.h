#pragma once

#include "ClientConfig.h"
#include "ConfigManager.h"

#include <QCoreApplication>
#include <QSettings>

// Creates the process-wide configuration from the built-in files, with the settings store
// named as the program names it.
inline void createTestClientConfig()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorn"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
    static ConfigManager tree;
    static bool loaded = false;
    if (!loaded) {
        tree.load(QStringLiteral(":/config.json"));
        loaded = true;
    }
    ClientConfig::create(&tree);
}
