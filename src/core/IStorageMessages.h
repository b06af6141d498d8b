#pragma once

#include <QString>

// Shows the free-space check's failures to the user. The user interface installs one
// (StorageUtil::setMessagePresenter); core itself has no windows.
class IStorageMessages
{
public:
    virtual ~IStorageMessages() = default;

    // A modal warning with the given title and message line; returns when the user has closed it.
    virtual void showStorageWarning(const QString &title, const QString &text) = 0;
};
