/*
 * Holds one process-wide pointer to the session and answers from it. Whoever installs a context
 * must install null before destroying it, because the shortcuts call through a pointer that is not
 * null.
 */
#include "SessionContext.h"

namespace {
ISessionContext *installedContext = nullptr;
}

namespace SessionContext {

void install(ISessionContext *context)
{
    installedContext = context;
}

ISessionContext *current()
{
    return installedContext;
}

QString serverPrefix()
{
    return installedContext ? installedContext->serverPrefix() : QString();
}

QString userServerId()
{
    return installedContext ? installedContext->userServerId() : QString();
}

const ServerEntry *server()
{
    return installedContext ? installedContext->server() : nullptr;
}

} // namespace SessionContext
