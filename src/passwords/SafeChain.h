#pragma once

#include <QList>
#include <QObject>

#include "CategoryTO.h"
#include "EmptyPasswordsTO.h"
#include "PasswordCategoryModel.h"
#include "PasswordListTO.h"
#include "QuotaTO.h"
#include "Result.h"

class ApiTarvekRI;
class IPasswordRI;
class ISession;
class PasswordController;
class TarvekPasswordRI;
struct PasswordData;

// Loads the passwords of every safe, one request at a time, and ends a load with the controller's
// updateView. Each load has a number bound into its callbacks: a new load supersedes a running one,
// whose late answers are dropped.
class SafeChain : public QObject
{
    Q_OBJECT
public:
    SafeChain(PasswordController *controller, IPasswordRI *syncApi, TarvekPasswordRI *gateway, ApiTarvekRI *quotaRI,
              ISession *session, PasswordData *data);

    void loadSafes(const QList<PasswordSafeEntry> &safes);

    void on_getPasswords_dravo(const Result<EmptyPasswordsTO> &result, int load);
    void on_quota(const Result<QuotaTO> &result, int load);
    void on_getCategories(const Result<CategoryListTO> &result, int safeId, bool isPrivate, int load);
    void on_getPasswords_tarvek(const Result<PasswordListTO> &result, int safeId, bool isPrivate, int load);

private:
    void next();
    // A failed request ends the load; the page still leaves its busy state and shows what came.
    void endOnFailure();
    bool isCurrent(int load) const { return load == currentLoad; }

    PasswordController *controller;
    IPasswordRI *syncApi;
    TarvekPasswordRI *gateway;
    ApiTarvekRI *quotaRI;
    ISession *session;
    PasswordData *data;
    QList<PasswordSafeEntry> pending;
    int currentLoad = 0;
};
