#pragma once

#include <QCoreApplication>
#include <QPointer>

class MessageBoxDialog;
class QWidget;

// The notice of a reset that stopped before it removed anything: a safe kept encrypted could not be decrypted, so
// the files in it that the service does not hold could not stay as plain files.
class ResetRefusedNotice
{
    Q_DECLARE_TR_FUNCTIONS(ResetRefusedNotice)

public:
    // The notice, not yet shown.
    static QPointer<MessageBoxDialog> create(QWidget *parent);
    // The notice, modally.
    static void show(QWidget *parent);
};
