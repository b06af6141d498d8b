#pragma once

#include <QSharedPointer>
#include <QStandardItemModel>

#include "PasswordCategoryModel.h"

// What the password manager has loaded: the categories and safes, one table row per password, and the
// private safe's quota and count.
struct PasswordData
{
    // Above this quota the private safe holds any number of passwords.
    static constexpr int unlimitedQuotaFrom = 10000;

    PasswordCategoryModel categoryModel;
    QSharedPointer<QStandardItemModel> passwordTableModel{new QStandardItemModel};
    qint32 privateQuota = 0;
    qint32 privatePasswordCount = 0;
    // Set once per login from the service's features; kept across reloads.
    bool privateSafeUsesTarvekFlag = false;

    bool isQuotaUnlimited() const { return privateQuota >= unlimitedQuotaFrom; }
    bool canAddPrivatePassword() const { return privatePasswordCount < privateQuota || isQuotaUnlimited(); }
};
