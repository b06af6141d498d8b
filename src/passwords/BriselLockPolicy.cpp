#include "BriselLockPolicy.h"

#include <QDebug>

#include "PrivateSpaceLockRI.h"
#include "SyncSetting.h"

namespace {
const char *yesNo(bool value)
{
    return value ? "Yes" : "No";
}
} // namespace

BriselLockPolicy::BriselLockPolicy(ISession *session, QObject *parent) : QObject(parent), session(session)
{
    privateSpaceLockRI = std::make_shared<PrivateSpaceLockRI>(session, this);
}

BriselLockPolicy::~BriselLockPolicy()
{
    // Released before QObject's destructor reaches its children; a deleted child leaves its parent's list.
    privateSpaceLockRI.reset();
}

void BriselLockPolicy::warnWhenNotLoaded() const
{
    if (!loaded)
        qWarning("Private space lock not loaded yet");
}

bool BriselLockPolicy::isSafeLocked(const SyncSetting &setting) const
{
    if (setting.safeType() != QLatin1String("PRIVATE"))
        return false;
    warnWhenNotLoaded();
    return locked;
}

bool BriselLockPolicy::isPrivateSpaceLocked() const
{
    warnWhenNotLoaded();
    return locked;
}

void BriselLockPolicy::on_login()
{
    privateSpaceLockRI->getPrivateSpaceLocked(
        Callback<PrivateSpaceLockedTO>(this, &BriselLockPolicy::on_getPrivateSpaceLocked));
}

void BriselLockPolicy::on_getPrivateSpaceLocked(const Result<PrivateSpaceLockedTO> &result)
{
    qInfo("Enter BriselLockPolicy::on_getPrivateSpaceLocked");
    if (!result.isSuccess()) {
        qWarning("BriselLockPolicy::on_getPrivateSpaceLocked: error: %s", result.message().toLocal8Bit().constData());
        // The state stands as it was (locked before the first answer); the login must not stall on it.
        emit lockStateChanged();
        return;
    }
    locked = result.value().privatespaceLocked;
    loaded = true;
    emit lockStateChanged();
    qInfo("BriselLockPolicy::on_getPrivateSpaceLocked: locked: %s, loaded: %s", yesNo(locked), yesNo(loaded));
}
