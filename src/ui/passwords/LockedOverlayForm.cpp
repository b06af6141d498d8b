/*
 * Drives the unlock form: it turns clicks, Return, biometric results and countdown timeouts into
 * calls on the state context. The states answer through setPasswordPage(), setTouchIdPage(),
 * tryBiometricAuth() and unlockWithPasswordDialog(). Success leaves the form as the unlock()
 * signal, typed text as input() and unavailable biometrics as lockout(), so the form itself opens
 * nothing. A failed prompt stores the end of a countdown in the application's configuration, and
 * the next prompt request clears it. Dialogs run a nested event loop, so code after them reaches
 * the form, the dialog and the context through guarded pointers.
 */
#include "LockedOverlayForm.h"
#include "ui_LockedOverlayForm.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QSpacerItem>
#include <QTimer>

#include "BiometricAuth.h"
#include "BiometricConfig.h"
#include "ClientConfig.h"
#include "FileUtil.h"
#include "IAppConfig.h"
#include "IDravoApplication.h"
#include "LockedOverlayContext.h"
#include "MainWindow.h"
#include "PasswordHasher.h"
#include "PasswordViewRoles.h"
#include "UnlockWithPasswordDialog.h"

namespace {
const QString fingerprintPicture = QStringLiteral(":/res/biometric/da5034.fingerprint.svg");
// One pass takes 130 ms and runs from 25 pixels right of the field's place to 25 pixels left of
// it; four passes make a shake of 520 ms.
constexpr int shakeStepMs = 130;
constexpr int shakeOffset = 25;
constexpr int shakeLoops = 4;
// The password page's last spacer below its visible controls: the page keeps its fixed height, so the
// 40 pixels of the password field, as high as the buttons below it, come out of this room.
constexpr int passwordPageSpacerBase = 48;

// False once the user has logged out: the main window then has no main view.
bool stillLoggedIn(QWidget *widget)
{
    // A widget outside the main window's hierarchy finds the main window among the top-level
    // widgets instead. With no main window at all the user counts as logged in, so callers go on.
    auto *mainWindow = qobject_cast<MainWindow *>(widget->window());
    if (!mainWindow) {
        for (QWidget *topLevel : QApplication::topLevelWidgets())
            if ((mainWindow = qobject_cast<MainWindow *>(topLevel)))
                break;
    }
    return !mainWindow || mainWindow->getMainView();
}

// Searches from the end, so a spacer further up the layout is not touched; null if the layout
// holds no spacer.
QSpacerItem *lastSpacer(QLayout *layout)
{
    for (int index = layout->count() - 1; index >= 0; --index)
        if (QSpacerItem *spacer = layout->itemAt(index)->spacerItem())
            return spacer;
    return nullptr;
}
} // namespace

QString LockedOverlayForm::biometricName()
{
    return QCoreApplication::translate("QObject", "BIOMETRIC_LOGIN_NAME");
}

LockedOverlayForm::LockedOverlayForm(BiometricConfig *biometricConfig, QWidget *parent)
    : QWidget(parent), _ui(new Ui::LockedOverlayForm), _biometricConfig(biometricConfig)
{
    _errorText = tr("Sorry, this didn't work.");
    _retryText = tr("Sorry, this didn't work. Please try again.");
    _notPossibleText = tr("Unlock with %1 is currently not possible.").arg(biometricName());
    _ui->setupUi(this);
    // Page 0 asks for the password, page 1 for the biometric prompt; setSpacerHeight() uses the
    // same numbers.
    _ui->stackedWidget->setCurrentIndex(0);
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    _ui->label_1->setText(
        tr("<b>Unlock with %1</b><br/><br/>Please use %1<br/>to unlock the Password Safe.").arg(biometricName()));
    _ui->pushButton_a->setText(tr("Unlock with %1").arg(biometricName()));
    QLineEdit *edit = passwordLineEdit();
    edit->setEchoMode(QLineEdit::Password);
    edit->setAlignment(Qt::AlignCenter);
    // The field starts empty; on_pwdChanged() enables the button with the first character and
    // disables it again when the field is emptied.
    _ui->pushButton->setEnabled(false);
    _ui->pwdEdit->adjustSize();
    _ui->label_4->setTexts(tr("Please try again in "), tr(" or unlock the password safe with your password."));

    const bool biometric = isEnabledForCurrentUser();
    // Created after setupUi(), because setting up the first state can call back into the form's
    // pages, which need the widgets.
    _context = std::make_unique<LockedOverlayContext>(QPointer<LockedOverlayForm>(this));
    _context->initialStateSetup(biometric);

    connect(edit, &QLineEdit::returnPressed, this, &LockedOverlayForm::on_input);
    connect(_ui->pushButton, &QPushButton::clicked, this, &LockedOverlayForm::on_input);
    connect(edit, &QLineEdit::textChanged, this, &LockedOverlayForm::on_pwdChanged);
    connect(_ui->pushButton_2, &QPushButton::clicked, this, &LockedOverlayForm::on_unlockWithPasswordClicked);
    connect(_ui->pushButton_a, &QPushButton::clicked, this, &LockedOverlayForm::on_unlockWithTouchIdClicked);
    if (biometric)
        connect(_ui->label_4, &CountdownLabel::timeout, this, &LockedOverlayForm::on_timeout);
    // A direct connection handles the result inside the emit, before the sender goes on.
    if (_biometricConfig)
        connect(_biometricConfig, &IBiometricConfig::biometricAuthCompleted, this,
                &LockedOverlayForm::on_biometricAuthCompleted, Qt::DirectConnection);
}

LockedOverlayForm::~LockedOverlayForm()
{
    // Must come before the widgets' struct is deleted: detach() reaches the password field through
    // _ui.
    detach();
    delete _ui;
}

bool LockedOverlayForm::isEnabledForCurrentUser() const
{
    return _biometricConfig && _biometricConfig->isEnabledForCurrentUser();
}

QLineEdit *LockedOverlayForm::passwordLineEdit() const
{
    return _ui->pwdEdit->lineEdit();
}

// Can run more than once, for the overlay and again from the destructor: a second run finds
// nothing connected and an empty field.
void LockedOverlayForm::detach()
{
    if (_biometricConfig)
        disconnect(_biometricConfig, nullptr, this, nullptr);
    // Signals are blocked so that neither the blanks nor the clearing reach on_pwdChanged(); the
    // unlock button keeps the state it had.
    if (QLineEdit *edit = passwordLineEdit()) {
        // Overwritten before the edit lets go of its memory.
        edit->blockSignals(true);
        edit->setText(QString(edit->text().size(), QLatin1Char(' ')));
        edit->clear();
        edit->blockSignals(false);
    }
}

// Return in the field and the button both end here. Return also works on an empty field, so a
// receiver of input() can get an empty text.
void LockedOverlayForm::on_input()
{
    emit input(passwordLineEdit()->text());
}

void LockedOverlayForm::on_pwdChanged(const QString &text)
{
    _ui->pushButton->setEnabled(!text.isEmpty());
}

void LockedOverlayForm::on_styleUpdate()
{
    // Drawn for the label's size and the screen's pixel ratio, so the picture stays sharp on
    // high-density screens.
    _ui->label_3->setPixmap(FileUtil::svgToPixmap(fingerprintPicture, _ui->label_3->rect(), devicePixelRatioF()));
}

void LockedOverlayForm::execute()
{
    qInfo("LockedOverlayForm::execute");
    _context->tryBiometricAuth();
}

void LockedOverlayForm::on_unlockWithPasswordClicked()
{
    qInfo("Unlock with password clicked");
    _context->usePassword();
}

// The state changes first, so that the prompt is requested from the biometric state and not from
// the password state.
void LockedOverlayForm::on_unlockWithTouchIdClicked()
{
    _context->useBiometric();
    _context->tryBiometricAuth();
}

void LockedOverlayForm::on_timeout()
{
    _context->countdownFinished();
}

void LockedOverlayForm::passwordFailed()
{
    _context->passwordFailed();
}

void LockedOverlayForm::shown()
{
    _context->shown();
}

void LockedOverlayForm::closeBiometricPrompt()
{
    if (_biometricConfig)
        _biometricConfig->authenticate();
}

void LockedOverlayForm::focusInput()
{
    passwordLineEdit()->setFocus();
}

void LockedOverlayForm::reset()
{
    qInfo("LockedOverlayForm::reset");
    // Asked anew, since the setting may differ from the one found when the form was built.
    const bool biometric = isEnabledForCurrentUser();
    // A state of the old context may be the caller (a dialog accepted inside its init): it goes once control
    // is back in the event loop that asked for the reset.
    if (_context)
        _context.release()->deleteLater();
    _context = std::make_unique<LockedOverlayContext>(QPointer<LockedOverlayForm>(this));
    _context->initialStateSetup(biometric);
}

void LockedOverlayForm::setSpacerHeight(int page, int height)
{
    QLayout *layout = page == 0 ? _ui->verticalLayout_3 : _ui->verticalLayout_4;
    if (QSpacerItem *spacer = lastSpacer(layout)) {
        // A spacer's new size has no effect until its layout is invalidated. The width stays as it
        // was, and a layout without a spacer is left alone.
        spacer->changeSize(spacer->sizeHint().width(), height, QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->invalidate();
    }
}

// Shows the password page for a state. The height of whatever is hidden goes to the last spacer,
// so the visible controls do not shift when an error line or the biometric button comes or goes.
void LockedOverlayForm::setPasswordPage(LoginWithTouchIdButtonState buttonState, bool error)
{
    qInfo("LockedOverlayForm::setPasswordPage, error=%s, touchIdButton=%d", error ? "yes" : "no", int(buttonState));
    _ui->stackedWidget->setCurrentIndex(0);
    _ui->label_2->setVisible(error);
    _ui->label_5->setVisible(error);
    switch (buttonState) {
    case VISIBLE:
        _ui->pushButton_a->setVisible(true);
        _ui->pushButton_a->setEnabled(true);
        // Clears the explanation that an earlier DISABLED state left on the button.
        _ui->pushButton_a->setToolTip(QString());
        break;
    case DISABLED:
        _ui->pushButton_a->setVisible(true);
        _ui->pushButton_a->setEnabled(false);
        _ui->pushButton_a->setToolTip(_notPossibleText);
        break;
    case INVISIBLE:
        _ui->pushButton_a->setVisible(false);
        break;
    }
    // With the error shown and the button visible or disabled, extra is 0 and the spacer keeps its
    // 48 pixels. Hidden error labels add their minimum heights, a hidden button its own plus 10.
    int extra = 0;
    if (!error)
        extra += _ui->label_2->minimumHeight() + _ui->label_5->minimumHeight();
    if (buttonState == INVISIBLE)
        extra += _ui->pushButton_a->minimumHeight() + 10;
    qDebug("LockedOverlayForm::setPasswordPage: Adjust vspacer by %d", extra);
    setSpacerHeight(0, passwordPageSpacerBase + extra);
    focusInput();
}

// A countdown of -1 means none: the page then offers a retry without the timer label and the
// password button. With 120 the label runs until two minutes from now, and its timeout leads
// through on_timeout() to the context.
void LockedOverlayForm::setTouchIdPage(bool error, int countdown)
{
    qInfo("LockedOverlayForm::setTouchIdPage, error=%s, countdown=%d", error ? "yes" : "no", countdown);
    _ui->stackedWidget->setCurrentIndex(1);
    _ui->label_6->setVisible(error);
    if (countdown < 0) {
        _ui->label_6->setText(_retryText);
        _ui->label_4->hide();
        _ui->pushButton_2->hide();
    } else {
        _ui->label_6->setText(_errorText);
        _ui->label_4->update_expiration(QDateTime::currentDateTime().addSecs(countdown));
        _ui->label_4->show();
        _ui->pushButton_2->show();
    }
    int extra = 0;
    if (!error)
        extra += _ui->label_6->minimumHeight();
    if (countdown == -1)
        extra += _ui->label_4->minimumHeight() + _ui->pushButton_2->minimumHeight();
    qDebug("LockedOverlayForm::setTouchIdPage: Adjust vspacer by %d", extra);
    // 105 is this page's own base height, used unchanged when the error and the countdown are both
    // visible.
    setSpacerHeight(1, 105 + extra);
}

void LockedOverlayForm::animateInputField()
{
    // A second shake would take the displaced geometry as the field's home and leave it there, so
    // a request during a running one is dropped.
    if (_shakeRunning) {
        qDebug("LockedOverlayForm::animateInputField: already ongoing");
        return;
    }
    _shakeRunning = true;
    QLineEdit *edit = passwordLineEdit();
    // While the field shakes, typing does not reach on_pwdChanged() and Return does not reach
    // on_input(); the end of the animation lifts the block.
    edit->blockSignals(true);
    const QRect home = edit->geometry();
    auto *animation = new QPropertyAnimation(edit, "geometry");
    animation->setDuration(shakeStepMs);
    animation->setStartValue(home.translated(shakeOffset, 0));
    animation->setEndValue(home.translated(-shakeOffset, 0));
    animation->setLoopCount(shakeLoops);
    QPointer<QLineEdit> guardedEdit(edit);
    // The last pass ends 25 pixels left of home, so the field has to be put back by hand. Its text
    // is selected so that the next key replaces it.
    connect(
        animation, &QPropertyAnimation::finished, animation,
        [this, guardedEdit, home] {
            if (guardedEdit) {
                guardedEdit->setGeometry(home);
                guardedEdit->blockSignals(false);
                guardedEdit->selectAll();
            }
            _shakeRunning = false;
        },
        Qt::DirectConnection);
    // The animation has no parent; this flag is what frees it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Asks for the password in a modal dialog and reports the outcome: a right password emits
// unlock(), a wrong one goes to the state as a failure, and a cancel returns to the password page.
void LockedOverlayForm::unlockWithPasswordDialog(bool showError)
{
    QPointer<LockedOverlayForm> self(this);
    QPointer<UnlockWithPasswordDialog> dialog = new UnlockWithPasswordDialog(this);
    _unlockDialog = dialog;
    dialog->setErrorVisible(showError);
    const int result = dialog->exec();
    // The nested loop may have outlived the user's login, the overlay and this form.
    if (!self || !stillLoggedIn(this)) {
        qInfo("LockedOverlayForm::unlockWithPasswordDialog: logged out meanwhile");
        delete dialog.data();
        return;
    }
    // Taken after the dialog, because reset() may have exchanged the context while it was open.
    QPointer<LockedOverlayContext> context(_context.get());
    if (result == QDialog::Accepted) {
        qInfo("LockedOverlayForm::unlockWithPasswordDialog: accepted");
        // The password is read before the dialog is deleted. A dialog that is already gone counts
        // as a wrong password.
        const bool good = dialog && PasswordHasher::instance().verify(dialog->password());
        delete dialog.data();
        if (good) {
            qInfo("LockedOverlayForm::unlockWithPasswordDialog: good to go");
            emit unlock();
        } else {
            qInfo("LockedOverlayForm::unlockWithPasswordDialog: nah, use password");
            if (context)
                context->passwordFailed();
        }
    } else {
        qInfo("LockedOverlayForm::unlockWithPasswordDialog: user cancelled operation");
        delete dialog.data();
        if (context)
            context->usePassword();
    }
}

void LockedOverlayForm::tryBiometricAuth()
{
    // An empty time removes the end of an earlier lockout, since a new prompt is now being asked
    // for.
    ClientConfig::instance()->appConfig()->setValue(PasswordViewRoles::lockExpirationKey(), QDateTime(), true);
    qInfo() << "LockedOverlayForm::tryBiometricAuth: try biometric auth, state: " << _context->stateName();
    // A prompt asked for anew may be retried once more after a system cancel.
    _systemCancelRetried = false;
    if (isEnabledForCurrentUser()) {
        // The outcome arrives in on_biometricAuthCompleted(), not as a return value.
        _biometricConfig->startAuthentication();
    } else {
        qDebug("LockedOverlayForm::tryBiometricAuth: Biometric authentication not available");
        _context->biometricNotAvailable();
        emit lockout();
    }
    qInfo("LockedOverlayForm::tryBiometricAuth: leave");
}

void LockedOverlayForm::on_biometricAuthCompleted(BiometricAuthResult result)
{
    qInfo() << "LockedOverlayForm::on_biometricAuthCompleted, result:" << BiometricAuth::ResultToString(result);
    switch (result) {
    case BiometricAuthResult::Success:
        qInfo("LockedOverlayForm::on_biometricAuthCompleted: authenticated");
        emit unlock();
        break;
    case BiometricAuthResult::UserCancel:
        qInfo("LockedOverlayForm::on_biometricAuthCompleted: cancel");
        _context->usePassword();
        break;
    case BiometricAuthResult::UserFallback:
        qInfo("LockedOverlayForm::on_biometricAuthCompleted: fallback");
        _context->showPasswordDialog();
        break;
    case BiometricAuthResult::SystemCancel:
        // The system ends a prompt for reasons of its own (another prompt, the screen locked): one new prompt,
        // and after a second cancel the password, or the prompts would follow each other without end.
        if (_systemCancelRetried) {
            qInfo("LockedOverlayForm::on_biometricAuthCompleted: SystemCancel again: use password");
            _systemCancelRetried = false;
            _context->usePassword();
            break;
        }
        qDebug("LockedOverlayForm::on_biometricAuthCompleted: SystemCancel: reset form");
        _systemCancelRetried = true;
        // The prompt is started directly and not through tryBiometricAuth(), which would clear
        // _systemCancelRetried. The first cancel sets the flag and prompts again; the second finds
        // it set, clears it and turns to the password.
        _context->initialStateSetup(true);
        if (_biometricConfig)
            _biometricConfig->startAuthentication();
        break;
    case BiometricAuthResult::AppCancel:
        qDebug("LockedOverlayForm::on_biometricAuthCompleted: AppCancel - logout or quit pending");
        break;
    case BiometricAuthResult::BiometryLockout:
        qWarning("LockedOverlayForm::on_biometricAuthCompleted: lockout");
        _context->biometricNotAvailable();
        emit lockout();
        break;
    // Other results count as a failed attempt: one adds three errors at once and starts the
    // countdown.
    default:
        _context->addErrors(3);
        qWarning().nospace() << "LockedOverlayForm::on_biometricAuthCompleted: failed to authenticate, errors: "
                             << _context->errorCount() << ", reason: " << BiometricAuth::ResultToString(result);
        startLockoutCountdown();
        break;
    }
}

// The end is stored as a point in time and the state gets the length: a failure at 10:00:00 stores
// 10:02:00 and passes 120.
void LockedOverlayForm::startLockoutCountdown()
{
    const QDateTime expiry = QDateTime::currentDateTime().addSecs(lockoutSeconds);
    qInfo("Countdown: %d seconds", lockoutSeconds);
    ClientConfig::instance()->appConfig()->setValue(PasswordViewRoles::lockExpirationKey(), expiry, true);
    _context->biometricFailedWithCountdown(lockoutSeconds);
}
