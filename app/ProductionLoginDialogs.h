#pragma once

#include "ILoginDialogs.h"

// The login's dialogs as the running program shows them.
class ProductionLoginDialogs final : public ILoginDialogs
{
public:
    std::unique_ptr<IResetDialog> createResetDialog(QWidget *parent) override;
    bool askUnlockPassword(QWidget *parent, QString &password) override;
};
