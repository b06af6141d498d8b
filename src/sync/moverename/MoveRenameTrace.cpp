/*
 * Asks the application and its log afresh on each call, so a changed level counts from the next
 * call.
 */
#include "MoveRenameTrace.h"

#include "ApplicationLog.h"
#include "IDravoApplication.h"

#include <QPointer>

bool MoveRenameTrace::isOn()
{
    const IDravoApplication *application = IDravoApplication::instance();
    if (!application)
        return false;
    const QPointer<ApplicationLog> log = application->getApplicationLog();
    return log && log->logLevel() == ApplicationLog::VERB;
}
