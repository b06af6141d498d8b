#pragma once

#include <QList>
#include <memory>

class QString;
class QWidget;
class SyncSetting;

// The reset dialog for a user whose database key is lost: lists the safes whose local copies go.
class IResetDialog
{
public:
    virtual ~IResetDialog() = default;

    virtual void setSafes(const QList<SyncSetting> &safes) = 0;
    // 1 when the user accepts the reset, otherwise 0.
    virtual int exec() = 0;
};

// The modal dialogs the login opens. Both run a local event loop.
class ILoginDialogs
{
public:
    virtual ~ILoginDialogs() = default;

    virtual std::unique_ptr<IResetDialog> createResetDialog(QWidget *parent) = 0;
    // Asks for the account password with its error text hidden; true and the password when confirmed.
    virtual bool askUnlockPassword(QWidget *parent, QString &password) = 0;
};
