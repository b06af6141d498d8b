#pragma once

#include <QString>

class ServerEntry;

// What the settings layer needs to know of the network session: which server is selected
// and which user is logged in. The session installs itself here when it is created, so the
// configuration code can form per-user keys without depending on the network library.
class ISessionContext
{
public:
    virtual ~ISessionContext() = default;

    // The "prefix" of the selected server entry; empty when none is selected.
    virtual QString serverPrefix() const = 0;
    // The server id of the user set in the session; empty when no user is set.
    virtual QString userServerId() const = 0;
    // The selected server entry, compared by identity only; null when none is selected.
    virtual const ServerEntry *server() const = 0;
};

namespace SessionContext {
// Makes the given context the process-wide one (not owned); null removes it.
void install(ISessionContext *context);
ISessionContext *current();

// Shortcuts that answer empty values while no session is installed.
QString serverPrefix();
QString userServerId();
const ServerEntry *server();
} // namespace SessionContext
