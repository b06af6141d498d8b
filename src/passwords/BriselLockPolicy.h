#pragma once

#include <QObject>

#include <memory>

#include "ILockPolicy.h"
#include "PrivateSpaceLockedTO.h"
#include "Result.h"

class ISession;
class PrivateSpaceLockRI;

// The bank edition's policy: after every login it asks the service whether the private space is
// locked, and until the first answer it counts the private safe and the private space as locked.
class BriselLockPolicy : public QObject, public ILockPolicy
{
    Q_OBJECT
public:
    explicit BriselLockPolicy(ISession *session, QObject *parent = nullptr);
    ~BriselLockPolicy() override;

    bool isSafeLocked(const SyncSetting &setting) const override;
    bool isPrivateSpaceLocked() const override;

signals:
    // After every answer to a lock query, and after a failed query too, so the login goes on.
    void lockStateChanged();

public slots:
    void on_login();
    void on_getPrivateSpaceLocked(const Result<PrivateSpaceLockedTO> &result);

private:
    void warnWhenNotLoaded() const;

    std::shared_ptr<PrivateSpaceLockRI> privateSpaceLockRI;
    ISession *session;
    bool locked = true;
    bool loaded = false;
};
