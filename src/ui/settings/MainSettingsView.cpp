#include "MainSettingsView.h"

// PLACEHOLDER: the settings page replaces this file.
MainSettingsView::MainSettingsView(MultiSyncher *, PasswordController *, LoginController *, IFileSystemDriverManager *,
                                   DarkModeHandler *, BiometricConfig *, QWidget *parent)
    : IMainSettingsView(parent)
{
    setObjectName(QStringLiteral("MainSettingsView"));
}

void MainSettingsView::encryptionInProgress(bool) {}

void MainSettingsView::initFromQSettings() {}
