#pragma once

#include <QCoreApplication>
#include <QSettings>

// Names the settings store as the program does, so QSettings() opens the test's private INI file.
inline void nameSettingsStore()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorn"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
}

// Empties the store between test functions.
inline void clearSettingsStore()
{
    QSettings().clear();
}
