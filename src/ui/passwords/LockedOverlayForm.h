#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "BiometricAuthResult.h"
#include "UnlockWithPasswordDialog.h"

class BiometricConfig;
class LockedOverlayContext;
class QLineEdit;

namespace Ui {
class LockedOverlayForm;
}

// The unlock form under the lock picture: a password page and a biometric page. A small state machine
// (LockedOverlayContext) decides what each page shows; the form runs the biometric prompt, the unlock dialog
// and the lockout countdown, and reports to the overlay.
class LockedOverlayForm : public QWidget
{
    Q_OBJECT

public:
    enum LoginWithTouchIdButtonState { VISIBLE = 0, DISABLED = 1, INVISIBLE = 2 };
    Q_ENUM(LoginWithTouchIdButtonState)

    // The lockout after a failed biometric prompt.
    static constexpr int lockoutSeconds = 120;

    LockedOverlayForm(BiometricConfig *biometricConfig, QWidget *parent);
    ~LockedOverlayForm() override;

    // For the overlay.
    void passwordFailed();
    void reset();
    void shown();
    void closeBiometricPrompt();
    void focusInput();
    // The overlay is done: no more biometric results, and the typed password is wiped.
    void detach();

    // For the states.
    void setPasswordPage(LoginWithTouchIdButtonState buttonState, bool error);
    void setTouchIdPage(bool error, int countdown);
    void animateInputField();
    void unlockWithPasswordDialog(bool showError);
    void tryBiometricAuth();

    LockedOverlayContext *context() const { return _context.get(); }
    QLineEdit *passwordLineEdit() const;
    bool isShakeRunning() const { return _shakeRunning; }
    // The dialog while it runs, for tests.
    UnlockWithPasswordDialog *unlockDialog() const { return _unlockDialog; }
    static QString biometricName();

signals:
    void input(QString text);
    void unlock();
    void lockout();

public slots:
    void execute();
    void on_input();
    void on_pwdChanged(const QString &text);
    void on_styleUpdate();
    void on_unlockWithPasswordClicked();
    void on_unlockWithTouchIdClicked();
    void on_timeout();
    void on_biometricAuthCompleted(BiometricAuthResult result);

private:
    void startLockoutCountdown();
    void setSpacerHeight(int page, int height);
    bool isEnabledForCurrentUser() const;

    Ui::LockedOverlayForm *_ui;
    std::unique_ptr<LockedOverlayContext> _context;
    BiometricConfig *_biometricConfig;
    QString _errorText;
    QString _retryText;
    QString _notPossibleText;
    bool _shakeRunning = false;
    // The prompt now open replaced one that the system cancelled.
    bool _systemCancelRetried = false;
    QPointer<UnlockWithPasswordDialog> _unlockDialog;
};
