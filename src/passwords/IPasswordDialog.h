#pragma once

#include <QObject>

#include "PasswordViewModel.h"

// The create/view/edit dialog's side of a save or an edit. A QObject, so the controller notices when the
// dialog closes before the answer arrives.
class IPasswordDialog : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    virtual void on_saveNewPasswordResult(bool success, PasswordViewModel viewModel) = 0;
    virtual void on_saveEditPasswordResult(bool success, PasswordViewModel viewModel) = 0;
};
