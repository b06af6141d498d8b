#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "LockedOverlayForm.h"

class LockedOverlayContext;

// One state of the unlock form: draws the form when it becomes current and reacts to what the form reports.
// An event a state does not handle is logged and changes nothing.
class LockedOverlayState
{
public:
    explicit LockedOverlayState(QString name) : _name(std::move(name)) {}
    virtual ~LockedOverlayState() = default;

    virtual void init() = 0;
    virtual void passwordFailed();
    virtual void biometricFailedWithCountdown(int seconds);
    virtual void tryBiometricAuth();
    virtual void countdownFinished() {}
    virtual void shown() {}

    const QString &name() const { return _name; }
    void setContext(LockedOverlayContext *context) { _context = context; }

protected:
    LockedOverlayForm *form() const;

    QPointer<LockedOverlayContext> _context;

private:
    QString _name;
};

// Holds the unlock form's one current state; every transition makes a new state and runs its init().
class LockedOverlayContext : public QObject
{
public:
    explicit LockedOverlayContext(QPointer<LockedOverlayForm> form);
    ~LockedOverlayContext() override;

    void transitionTo(LockedOverlayState *state);
    void initialStateSetup(bool biometric);

    void passwordFailed();
    void biometricFailedWithCountdown(int seconds);
    void tryBiometricAuth();
    void countdownFinished();
    void shown();

    void usePassword();
    void useBiometric();
    void biometricNotAvailable();
    void showPasswordDialog();

    int errorCount() const { return _errorCount; }
    void addErrors(int count) { _errorCount += count; }
    QString stateName() const;
    LockedOverlayState *state() const { return _state.get(); }
    LockedOverlayForm *form() const { return _form; }

private:
    QPointer<LockedOverlayForm> _form;
    std::unique_ptr<LockedOverlayState> _state;
    // Counts the context's calls on the stack; the states they replaced are freed when the outermost returns,
    // since a replaced state's handler (a dialog run inside its init) may still be running.
    struct Call;
    int _depth = 0;
    std::vector<std::unique_ptr<LockedOverlayState>> _replaced;
    int _errorCount = 0;
};

class Password : public LockedOverlayState
{
public:
    Password() : LockedOverlayState(QStringLiteral("Password")) {}
    void init() override;
    void passwordFailed() override;

protected:
    using LockedOverlayState::LockedOverlayState;
};

class PasswordWithTouchIdButton : public LockedOverlayState
{
public:
    PasswordWithTouchIdButton() : LockedOverlayState(QStringLiteral("PasswordWithTouchIdButton")) {}
    void init() override;
    void passwordFailed() override;
};

class PasswordWithTouchIdButtonDisabled : public Password
{
public:
    PasswordWithTouchIdButtonDisabled() : Password(QStringLiteral("PasswordWithTouchIdButtonDisabled")) {}
    void init() override;
    void passwordFailed() override;
};

class PasswordError : public LockedOverlayState
{
public:
    explicit PasswordError(LockedOverlayForm::LoginWithTouchIdButtonState buttonState)
        : LockedOverlayState(QStringLiteral("PasswordError")), _buttonState(buttonState)
    {
    }
    void init() override;
    void passwordFailed() override;
    LockedOverlayForm::LoginWithTouchIdButtonState buttonState() const { return _buttonState; }

private:
    LockedOverlayForm::LoginWithTouchIdButtonState _buttonState;
};

class BaseBiometric : public LockedOverlayState
{
public:
    using LockedOverlayState::LockedOverlayState;
    void biometricFailedWithCountdown(int seconds) override;
    void shown() override;
};

class BiometricUnlock : public BaseBiometric
{
public:
    BiometricUnlock() : BaseBiometric(QStringLiteral("Biometric")) {}
    void init() override;
    void tryBiometricAuth() override;
};

class CountdownBiometric : public BaseBiometric
{
public:
    explicit CountdownBiometric(int seconds) : BaseBiometric(QStringLiteral("CountdownBiometric")), _seconds(seconds) {}
    void init() override;
    void tryBiometricAuth() override;
    void countdownFinished() override;
    int seconds() const { return _seconds; }

private:
    int _seconds;
};

class PasswordDialog : public LockedOverlayState
{
public:
    PasswordDialog() : LockedOverlayState(QStringLiteral("PasswordDialog")) {}
    void init() override;
    void passwordFailed() override;
    int attempts() const { return _attempts; }

private:
    int _attempts = 0;
};
