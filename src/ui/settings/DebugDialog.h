#pragma once

#include <QDialog>

class ApplicationLog;
class GlobalActions;
class ISession;
class LoginController;
class ServerList;

// PLACEHOLDER until the debug dialog is built: never shows itself; tells when it is closed.
class DebugDialog : public QDialog
{
    Q_OBJECT

public:
    DebugDialog(ApplicationLog *log, GlobalActions *globalActions, ServerList *serverList, ISession *session,
                LoginController *loginController, QWidget *parent);

    void makeVisible();

signals:
    void dialogClosed();
};
