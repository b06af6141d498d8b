#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class DebugDialog;
}

class ApplicationLog;
class GlobalActions;
class LoginController;
class ServerList;

// The developer settings: the log level, the log file and the log dialog, logging of the network traffic, and
// the server the client talks to (an entry of the server list, or a typed https address under "Custom").
// Made hidden with the main window; shown only while the login controller grants debug access.
class DebugDialog : public QDialog
{
    Q_OBJECT

public:
    DebugDialog(ApplicationLog *log, GlobalActions *globalActions, ServerList *serverList,
                LoginController *loginController, QWidget *parent);
    ~DebugDialog() override;

    // True for an address the client may send its login to: https with a host.
    static bool isUsableServerUrl(const QString &url);

public slots:
    void makeVisible();

signals:
    void dialogClosed();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_closeButton_clicked();
    void on_logLevelComboBox_currentIndexChanged(int index);
    void on_showLogLocationButton_clicked();
    void on_logNetCheckBox_toggled(bool on);
    void on_selectServerComboBox_currentIndexChanged(int index);
    void on_serverUrl_textChanged(const QString &text);

private:
    void fillLogLevels();
    void fillServers();
    // Hands the text to the "Custom" entry when it is usable; the entry is selected either way.
    void applyCustomUrl(const QString &url);

    std::unique_ptr<Ui::DebugDialog> m_ui;
    ApplicationLog *m_log;
    bool m_initialized = false;
    ServerList *m_serverList;
    GlobalActions *m_globalActions;
    LoginController *m_loginController;
};
