#pragma once

#include "ErrorCode.h"
#include "IMainSettingsView.h"

#include <QButtonGroup>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class MainSettingsView;
}

class BiometricConfig;
class DarkModeHandler;
class GlobalActions;
class IFileSystemDriverManager;
class LoginController;
class MainSettingsViewController;
class MainView;
class MainWindow;
class MessageBoxDialog;
class MultiSyncher;
class PasswordController;
class QAbstractButton;
class QCheckBox;

// The settings page of the main view: loads every control from the settings, stores each change at once and
// hands it to the part that uses it (sync timer, password manager, drive daemons, dark mode, start at login).
// The login section's switches go through a MainSettingsViewController, made anew at every reload.
class MainSettingsView : public IMainSettingsView
{
    Q_OBJECT

public:
    MainSettingsView(MultiSyncher *multiSyncher, PasswordController *passwordController,
                     LoginController *loginController, IFileSystemDriverManager *driveManager,
                     DarkModeHandler *darkModeHandler, BiometricConfig *biometricConfig, QWidget *parent);
    ~MainSettingsView() override;

    void setLoginSettings(const LoginSectionState &state) override;
    void updateBiometricLoginText(bool enabled, const QString &user) override;
    void showBiometricLoginActivated() override;
    StatisticsData statisticsData(int localSafes, int localEncryptedSafes, bool consentAgreed) override;

    // Loads the page from the settings again, with a new login-section controller.
    void initFromQSettings();
    // What the drive control reports after restarting or stopping daemons: true once all have settled.
    void encryptionInProgress(bool completed);
    void setMainView(MainView *mainView) { m_mainView = mainView; }
    void setUpLangCombo();
    // "de" or "en": the stored language when there is one, else the first of the system's languages.
    static QString selectedLanguageCode(const QString &stored, const QStringList &systemLanguages);

    MainSettingsViewController *loginSectionController() const { return m_loginSection.get(); }
    // The box that tells of biometric login switched on; null when none is open.
    static MessageBoxDialog *biometricActivationBox();

public slots:
    void on_privateSpaceLockStateChanged();
    void on_lockValueChanged(int value);
    void on_clipboardValueChanged(int value);
    void on_showPwdSafeChanged(bool enabled);
    void on_startMinimizedChanged(bool enabled);
    void on_startOnSystemStartupCheckBox_stateChanged(int state);
    void on_checkUpdatesChanged(bool enabled);
    void on_decryptWhenOfflineChanged(bool enabled);
    void on_syncIntervalChanged(int value);
    void on_syncStarted();
    void on_syncFinished();
    void on_syncFailed(ErrorCode error, bool autoSyncFlag, int syncSettingId);
    void on_invalidStorage(int syncSettingId);
    void on_appearanceCheckboxToggled(bool checked);
    void on_autoUnlockChanged(bool enabled);
    void on_langSelection();
    void on_rememberUsernameCheckbox_clicked(bool checked);
    void on_rememberUsernamePasswordCheckbox_clicked(bool checked);
    void on_autoLoginCheckbox_clicked(bool checked);
    void on_bioLoginCheckbox_clicked(bool checked);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The controller slot that a confirmed or postponed logout prompt calls.
    using LoginSectionSlot = void (MainSettingsViewController::*)(bool on, bool acceptedToLogout);

    void renameForStyleSheet();
    void setUpAppearance();
    void applyLoginSectionEnabling();
    void askToLogOut(LoginSectionSlot targetSlot, QCheckBox *targetBox);
    void showStartOnStartupState();
    void setStartOnStartupChecked(bool checked);
    void setDecryptSwitch(bool enabled, const QString &toolTip);
    QString biometricLoginName() const;
    MainWindow *mainWindow() const;
    GlobalActions *globalActions() const;

    std::unique_ptr<Ui::MainSettingsView> m_ui;
    PasswordController *m_passwordController;
    LoginController *m_loginController;
    MultiSyncher *m_multiSyncher;
    IFileSystemDriverManager *m_driveManager;
    QPointer<DarkModeHandler> m_darkModeHandler;
    QButtonGroup m_appearanceGroup;
    BiometricConfig *m_biometricConfig;
    QString m_biometricUserText;
    QString m_biometricText;
    std::unique_ptr<MainSettingsViewController> m_loginSection;
    MainView *m_mainView = nullptr;
    QString m_selectedLanguage;
    bool m_showPwdSafeConnected = false;
};
