/*
 * Sends the inheritance requests, whose answers go to the caller's callback, and turns state names
 * into numbers.
 */
#include "DataInheritanceRI.h"

#include <QMetaEnum>

#include "Request.h"

DataInheritanceRI::DataInheritanceRI(ISession *session, QObject *parent)
    : ApiDravoRI(QStringLiteral("/inheritance"), session, parent)
{
}

void DataInheritanceRI::loadInheritanceInfo(Callback<DataInheritanceInfoTO> callback)
{
    Request::get(basePath() + QStringLiteral("/loadInheritanceInfo"))->execute(session, callback);
}

void DataInheritanceRI::cancelInheritance(Callback<DataInheritanceInfoTO> callback)
{
    Request::deleteResource(basePath() + QStringLiteral("/cancelInheritance"))->execute(session, callback);
}

int DataInheritanceRI::activationStateFromString(const QString &text)
{
    if (text.isEmpty())
        return int(ActivationState::INVALID);
    bool ok = false;
    // The lookup is case-sensitive, hence the upper-casing: "triggered" gives 1. An unknown name
    // clears ok, and -1 is no value of the enum.
    const int value = QMetaEnum::fromType<ActivationState>().keysToValue(text.toUpper().toLatin1().constData(), &ok);
    return ok ? value : -1;
}
