#pragma once

#include "IMessageBoxDialog.h"

#include <QString>

class MessageBoxDialog;
class SingleApplication;
class QWidget;

// The desktop client from the configuration to the event loop. 0 after a secondary handed over or a
// normal quit; non-zero when the start failed (no TLS, no database, ...).
int single_desktop_app_main(int argc, char **argv);

bool checkSslSupport(const QString &appName);
// A box that hides itself after the given time; the caller owns it.
MessageBoxDialog *showAutoHidingMessageBox(int milliseconds, IMessageBoxDialog::Type type, const QString &title,
                                           const QString &text, QWidget *parent);
bool handleIsRunning(SingleApplication *application);
bool sendWakeUpMessage(SingleApplication *application);
