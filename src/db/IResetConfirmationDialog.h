#pragma once

#include <QObject>
#include <QStringList>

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

// Creates the confirmation dialog with the main window as parent, and tells the user at the end of a reset which
// files stayed on the device, or that the reset removed nothing.
class IResetConfirmationDialogFactory
{
public:
    virtual ~IResetConfirmationDialogFactory() = default;

    virtual IResetConfirmationDialog *create(QWidget *parent) = 0;
    // The files the reset left in place because the service does not hold them (full paths), modally.
    virtual void showKeptFiles(QWidget *parent, const QStringList &files) = 0;
    // That the reset stopped before it removed anything, as a safe kept encrypted could not be decrypted to keep
    // the files the service does not hold; modally.
    virtual void showResetRefused(QWidget *parent) = 0;
};
