#pragma once

#include "ApiDravoRI.h"
#include "Callback.h"
#include "DataInheritanceInfoTO.h"

// Reads the state of the account's data inheritance and stops a pending one.
class DataInheritanceRI : public ApiDravoRI
{
    Q_OBJECT
public:
    enum class ActivationState {
        READY = 0,
        TRIGGERED = 1,
        INVALID = 2,
    };
    Q_ENUM(ActivationState)

    DataInheritanceRI(ISession *session, QObject *parent);

    void loadInheritanceInfo(Callback<DataInheritanceInfoTO> callback);
    // The answer carries the state after the cancellation.
    void cancelInheritance(Callback<DataInheritanceInfoTO> callback);

    // The state named by the text (any letter case); INVALID for an empty text, -1 for an unknown name.
    static int activationStateFromString(const QString &text);
};
