#pragma once

class ConfigManager;

// Brings the program's entries in the user's desktop folders up to date at each start: an autostart entry that
// an earlier version wrote runs the start command, and the file managers' share-link actions are there while
// share links are switched on (and gone while they are off).
void updateDesktopEntries(ConfigManager *config, bool shareLinksEnabled);
