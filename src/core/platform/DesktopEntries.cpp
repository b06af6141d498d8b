/*
 * Removes both kinds of desktop entry, logs each failure separately and reports success only when
 * both removals succeeded.
 */
#include "DesktopEntries.h"

#include "ShareLinkActions.h"
#include "XdgAutostartEntry.h"

#include <QtGlobal>

namespace DesktopEntries {

bool removeAll()
{
    XdgAutostartEntry autostart;
    ShareLinkActions shareLinks;
    return removeAll(autostart, shareLinks);
}

bool removeAll(IAutostartEntry &autostart, ShareLinkActions &shareLinks)
{
    // Both calls run before their results are combined; a direct && would skip the share links
    // after a failed autostart removal.
    const bool autostartRemoved = autostart.remove();
    const bool shareLinksRemoved = shareLinks.remove();
    if (!autostartRemoved)
        qWarning("DesktopEntries::removeAll: the autostart entry could not be removed");
    if (!shareLinksRemoved)
        qWarning("DesktopEntries::removeAll: a share-link action could not be removed");
    return autostartRemoved && shareLinksRemoved;
}

} // namespace DesktopEntries
