#pragma once

#include "ApiDravoRI.h"
#include "IPasswordRI.h"

// The private safe's passwords on the sync API, below "<sync API>/passwords".
class DravoPasswordRI : public ApiDravoRI, public IPasswordRI
{
    Q_OBJECT
public:
    DravoPasswordRI(ISession *session, QObject *parent);

    void getPasswords(Callback<EmptyPasswordsTO> callback) override;
    void getPassword(qint32 id, Callback<SinglePasswordTO> callback) override;
    void sendSaveNewPassword(DravoPasswordTO to, Callback<EmptyPasswordTO> callback) override;
    void deletePassword(QString id, Callback<Nothing> callback) override;
    void sendEditPassword(DravoPasswordTO to, Callback<EmptyPasswordTO> callback) override;

    // A move into a category that already exists: the service expects a delete, then a new save
    // that carries the old id and the target folder.
    void updateCategoryToExisting(DravoPasswordTO to, Callback<EmptyPasswordTO> callback);
    void on_updatePhase1Finished(const Result<Nothing> &result, DravoPasswordTO to, Callback<EmptyPasswordTO> callback);
};
