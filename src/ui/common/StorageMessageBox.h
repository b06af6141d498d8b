#pragma once

#include "IStorageMessages.h"

#include <QPointer>
#include <QWidget>

// Shows the free-space check's failures (a read-only folder, no space left, a disk in an invalid state) as the
// program's modal warning box over a window, so that the user learns why a run failed.
class StorageMessageBox : public IStorageMessages
{
public:
    // The window the boxes are shown over; the boxes stand alone once it is gone.
    explicit StorageMessageBox(QWidget *parent);

    void showStorageWarning(const QString &title, const QString &text) override;

private:
    QPointer<QWidget> m_parent;
};
