#include "PrivateSpaceLockRI.h"

#include <QDebug>

#include "Request.h"

PrivateSpaceLockRI::PrivateSpaceLockRI(ISession *session, QObject *parent)
    : ApiDravoRI(QStringLiteral("/account/getPrivateSpaceLocked"), session, parent)
{
}

void PrivateSpaceLockRI::getPrivateSpaceLocked(Callback<PrivateSpaceLockedTO> callback)
{
    qInfo() << "Requesting private space lock status";
    Request *request = Request::get(basePath());
    // No status but 200 is acceptable here: every other one ends the request as critical.
    request->setCriticalStatuses({});
    request->execute(session, callback);
}
