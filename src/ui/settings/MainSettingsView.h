#pragma once

#include "IMainSettingsView.h"

class BiometricConfig;
class DarkModeHandler;
class IFileSystemDriverManager;
class LoginController;
class MainView;
class MultiSyncher;
class PasswordController;

// PLACEHOLDER until the settings page is built: an empty page that keeps the main view it is given.
class MainSettingsView : public IMainSettingsView
{
    Q_OBJECT

public:
    MainSettingsView(MultiSyncher *multiSyncher, PasswordController *passwordController,
                     LoginController *loginController, IFileSystemDriverManager *driveManager,
                     DarkModeHandler *darkModeHandler, BiometricConfig *biometricConfig, QWidget *parent);

    // Enables the offline-decryption switch while the drives have settled.
    void encryptionInProgress(bool stable);
    // Shows the stored settings again.
    void initFromQSettings();
    void setMainView(MainView *mainView) { m_mainView = mainView; }

private:
    MainView *m_mainView = nullptr;
};
