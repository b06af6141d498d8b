#pragma once

class IAutostartEntry;
class ShareLinkActions;

// What the program writes into the user's desktop folders: the autostart entry and the file managers'
// share-link actions. The profile removal takes them all away.
namespace DesktopEntries {
// Those of the running program; false when one that exists could not be removed.
bool removeAll();
bool removeAll(IAutostartEntry &autostart, ShareLinkActions &shareLinks);
} // namespace DesktopEntries
