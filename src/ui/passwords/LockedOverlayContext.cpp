/*
 * A state machine for the unlock form. Events enter through the context, which passes them to its
 * current state; the state draws the form through form() and may ask the context for a transition.
 * The context owns its states and keeps replaced ones alive until its outermost call returns, so a
 * state may cause its own replacement. The lock expiry kept in the settings decides whether
 * biometric unlocking begins with a countdown.
 */
#include "LockedOverlayContext.h"

#include <QDateTime>
#include <QDebug>

#include "ClientConfig.h"
#include "IAppConfig.h"
#include "PasswordViewRoles.h"

namespace {
constexpr int shortestCountdownSeconds = 30;

IAppConfig *overlaySettings()
{
    return ClientConfig::instance()->appConfig();
}
} // namespace

// ---- States ----

LockedOverlayForm *LockedOverlayState::form() const
{
    // Null before setContext or once the context or the form is gone, so callers test the result.
    return _context ? _context->form() : nullptr;
}

void LockedOverlayState::passwordFailed()
{
    // Reached when the current state has no handling of its own, for example BiometricUnlock; the
    // context has already counted the error.
    qCritical("LockedOverlayState::passwordFailed: not implemented");
}

void LockedOverlayState::biometricFailedWithCountdown(int)
{
    qCritical("LockedOverlayState::biometricFailedWithCountdown: not implemented!");
}

void LockedOverlayState::tryBiometricAuth()
{
    qCritical("LockedOverlayState::tryBiometricAuth: not implemented");
}

void Password::init()
{
    qInfo("Password::init");
    if (LockedOverlayForm *f = form())
        f->setPasswordPage(LockedOverlayForm::INVISIBLE, false);
}

void Password::passwordFailed()
{
    // The error page gets the same button state that init() drew, so only the error display
    // changes.
    if (_context)
        _context->transitionTo(new PasswordError(LockedOverlayForm::INVISIBLE));
}

void PasswordWithTouchIdButton::init()
{
    qInfo("PasswordWithTouchIdButton::init");
    if (LockedOverlayForm *f = form())
        f->setPasswordPage(LockedOverlayForm::VISIBLE, false);
}

void PasswordWithTouchIdButton::passwordFailed()
{
    if (_context)
        _context->transitionTo(new PasswordError(LockedOverlayForm::VISIBLE));
}

void PasswordWithTouchIdButtonDisabled::init()
{
    qInfo("PasswordWithTouchIdButtonDisabled::init");
    if (LockedOverlayForm *f = form())
        f->setPasswordPage(LockedOverlayForm::DISABLED, false);
}

void PasswordWithTouchIdButtonDisabled::passwordFailed()
{
    if (_context)
        _context->transitionTo(new PasswordError(LockedOverlayForm::DISABLED));
}

void PasswordError::init()
{
    qInfo("PasswordError::init");
    if (LockedOverlayForm *f = form()) {
        f->setPasswordPage(_buttonState, true);
        f->animateInputField();
    }
}

void PasswordError::passwordFailed()
{
    // A new object rather than a second init() on this one: each wrong password goes through a
    // transition, which draws the page and runs the animation again.
    if (_context)
        _context->transitionTo(new PasswordError(_buttonState));
}

void BaseBiometric::biometricFailedWithCountdown(int seconds)
{
    if (_context)
        _context->transitionTo(new CountdownBiometric(seconds));
}

void BaseBiometric::shown()
{
    // Reads the stored expiry again, so a countdown resumes with the time now left, or gives way
    // to BiometricUnlock if it has run out.
    if (_context)
        _context->initialStateSetup(true);
}

void BiometricUnlock::init()
{
    qInfo("BiometricUnlock::init");
    if (LockedOverlayForm *f = form())
        f->setTouchIdPage(false, -1);
}

void BiometricUnlock::tryBiometricAuth()
{
    if (LockedOverlayForm *f = form())
        f->tryBiometricAuth();
}

void CountdownBiometric::init()
{
    qInfo("CountdownBiometric::init");
    if (LockedOverlayForm *f = form())
        f->setTouchIdPage(true, _seconds);
}

void CountdownBiometric::tryBiometricAuth()
{
    // Overridden so that a request during the countdown is dropped quietly instead of being logged
    // as not implemented.
    qDebug("Countdown active");
}

void CountdownBiometric::countdownFinished()
{
    if (LockedOverlayForm *f = form()) {
        f->setTouchIdPage(false, -1);
        // Asks the form directly, because this state's own tryBiometricAuth ignores requests.
        f->tryBiometricAuth();
    }
}

void PasswordDialog::init()
{
    // The dialog runs a nested event loop: after it returns this state may have been replaced, so nothing of
    // this object is touched afterwards.
    if (LockedOverlayForm *f = form())
        f->unlockWithPasswordDialog(_attempts != 0);
}

// The first and second wrong passwords open the dialog again, now with a true argument since
// _attempts is no longer 0; the third moves to the password page through usePassword.
void PasswordDialog::passwordFailed()
{
    ++_attempts;
    if (_attempts >= 3) {
        if (_context)
            _context->usePassword();
        return;
    }
    init();
}

// ---- Context ----

struct LockedOverlayContext::Call
{
    // Each entry into the context adds one level, so nested calls free nothing and only the
    // outermost clears the replaced states.
    explicit Call(LockedOverlayContext *context) : context(context) { ++context->_depth; }
    ~Call()
    {
        // A nested event loop may have deleted the context (its form was reset meanwhile).
        if (context && --context->_depth == 0)
            context->_replaced.clear();
    }
    QPointer<LockedOverlayContext> context;
};

LockedOverlayContext::LockedOverlayContext(QPointer<LockedOverlayForm> form) : _form(std::move(form)) {}

LockedOverlayContext::~LockedOverlayContext() = default;

// Takes ownership of the state. Passing the current one does nothing, which also keeps reset()
// from being given the pointer it already holds.
void LockedOverlayContext::transitionTo(LockedOverlayState *state)
{
    if (state == _state.get())
        return;
    Call call(this);
    // The old state's method may be the caller of this transition, so it is set aside rather than
    // deleted.
    if (_state)
        _replaced.push_back(std::move(_state));
    _state.reset(state);
    // Must precede init(), which reaches the form through the context.
    _state->setContext(this);
    _state->init();
}

void LockedOverlayContext::initialStateSetup(bool biometric)
{
    if (!biometric) {
        transitionTo(new Password);
        return;
    }
    const QDateTime expiry = overlaySettings()->value(PasswordViewRoles::lockExpirationKey(), true).toDateTime();
    // A missing or cleared expiry counts as 0 seconds left and leads to BiometricUnlock.
    const qint64 seconds = expiry.isValid() ? QDateTime::currentDateTime().secsTo(expiry) : 0;
    // 12 seconds left give a countdown of 30, 90 give 90, and an expiry in the past gives none.
    if (seconds > 0)
        transitionTo(new CountdownBiometric(int(qMax<qint64>(seconds, shortestCountdownSeconds))));
    else
        transitionTo(new BiometricUnlock);
}

void LockedOverlayContext::passwordFailed()
{
    Call call(this);
    // Counted before the state reacts, so when the third failure in PasswordDialog leads to
    // usePassword, the count ends at 0 and not 1.
    ++_errorCount;
    if (_state)
        _state->passwordFailed();
}

void LockedOverlayContext::biometricFailedWithCountdown(int seconds)
{
    Call call(this);
    ++_errorCount;
    if (_state)
        _state->biometricFailedWithCountdown(seconds);
}

void LockedOverlayContext::tryBiometricAuth()
{
    Call call(this);
    qInfo("LockedOverlayContext::tryBiometricAuth: Try biometric auth, state: %s", qPrintable(stateName()));
    if (_state)
        _state->tryBiometricAuth();
}

void LockedOverlayContext::countdownFinished()
{
    Call call(this);
    if (_state)
        _state->countdownFinished();
}

void LockedOverlayContext::shown()
{
    Call call(this);
    if (_state)
        _state->shown();
}

void LockedOverlayContext::usePassword()
{
    _errorCount = 0;
    // Storing an invalid date removes the lock expiry, so a later initialStateSetup(true) starts
    // without a countdown.
    overlaySettings()->setValue(PasswordViewRoles::lockExpirationKey(), QDateTime(), true);
    transitionTo(new PasswordWithTouchIdButton);
}

void LockedOverlayContext::useBiometric()
{
    transitionTo(new BiometricUnlock);
}

void LockedOverlayContext::biometricNotAvailable()
{
    // Clears the expiry as usePassword does, but keeps the error count.
    overlaySettings()->setValue(PasswordViewRoles::lockExpirationKey(), QDateTime(), true);
    transitionTo(new PasswordWithTouchIdButtonDisabled);
}

void LockedOverlayContext::showPasswordDialog()
{
    // Returns only after the dialog has closed, since init() runs it; by then another state may be
    // current.
    transitionTo(new PasswordDialog);
}

QString LockedOverlayContext::stateName() const
{
    // Empty until the first transition.
    return _state ? _state->name() : QString();
}
