/*
 * Copies four brand values from the configuration into Qt's process-wide application identity, so
 * the configuration has to be loaded first; each read passes an empty string as its default.
 */
#include "BrandApplicationNames.h"

#include "ConfigManager.h"

#include <QCoreApplication>

void setBrandApplicationNames(const ConfigManager &config)
{
    QCoreApplication::setOrganizationName(config.readString(QStringLiteral("brand/orgNameShort"), QString()));
    QCoreApplication::setOrganizationDomain(config.readString(QStringLiteral("brand/orgDomain"), QString()));
    QCoreApplication::setApplicationName(config.readString(QStringLiteral("brand/appNameInternal"), QString()));
    QCoreApplication::setApplicationVersion(config.readString(QStringLiteral("brand/appVersion"), QString()));
}
