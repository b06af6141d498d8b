#pragma once

#include <QObject>

class QWidget;

// The modal question before a reset: "Yes" (1) or "No" (0), and whether the local files go too.
class IResetConfirmationDialog : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int exec() = 0;
    virtual bool isDeleteLocalDataChecked() const = 0;
};

// Creates the confirmation dialog with the main window as parent.
class IResetConfirmationDialogFactory
{
public:
    virtual ~IResetConfirmationDialogFactory() = default;

    virtual IResetConfirmationDialog *create(QWidget *parent) = 0;
};
