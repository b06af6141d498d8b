#pragma once

class ConfigManager;

// Qt's organisation and application names and version from the brand. They feed the settings
// location, the standard paths and the single-instance name.
void setBrandApplicationNames(const ConfigManager &config);
