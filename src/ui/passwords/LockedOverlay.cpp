/*
 * Runs the cover over the locked page from lock to unlock. fadeIn and showImmediately lay out the
 * parts, show them and either start the biometric prompt or note it as owed; showLogic settles
 * that debt at the next show event or window activation. A verified password or the form's unlock
 * signal starts the fade-out, whose end emits unlocked, cuts the connections and deletes the
 * overlay. _active, _biometricPending and _spent carry the state between these events, so the
 * order in which they are set matters.
 */
#include "LockedOverlay.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyleOption>
#include <QTimer>

#include "BiometricConfig.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "LockedOverlayForm.h"
#include "MainView.h"
#include "PasswordHasher.h"

namespace {
const QString lockPicture = QStringLiteral(":/res/passwordsview/da8001.passwords_lock.svg");
constexpr int fadeInMs = 500;
constexpr int fadeOutMs = 700;
constexpr int owedPromptDelayMs = 500;
} // namespace

LockedOverlay::LockedOverlay(BiometricConfig *biometricConfig, MainView *mainView, QWidget *parent)
    : OverlayWidget(parent), _biometricConfig(biometricConfig), _mainView(mainView)
{
    setObjectName(QStringLiteral("LockedOverlay"));
    // Every part exists before the first resize or hide: under a page that is not shown (another tab is
    // current, the window hidden) the hide at the end reaches the hide handler at once, and the handlers use
    // the parts.
    _opacityEffect = new QGraphicsOpacityEffect(this);
    // Fully transparent until fadeIn, showImmediately or cover raises the opacity.
    _opacityEffect->setOpacity(0.0);
    setGraphicsEffect(_opacityEffect);
    _pictureLabel = new QLabel(this);
    _pictureLabel->setObjectName(QStringLiteral("lockPictureLabel"));
    _pictureLabel->setAlignment(Qt::AlignCenter);
    _form = new LockedOverlayForm(biometricConfig, this);
    if (parent)
        resize(parent->size());
    connect(_form, &LockedOverlayForm::input, this, &LockedOverlay::on_pwdChanged, Qt::UniqueConnection);
    connect(_form, &LockedOverlayForm::unlock, this, &LockedOverlay::fadeOut, Qt::UniqueConnection);
    connect(_form, &LockedOverlayForm::lockout, this, &LockedOverlay::lockout, Qt::UniqueConnection);
    if (_biometricConfig)
        connect(_biometricConfig, &IBiometricConfig::biometricSettingToggled, this, &LockedOverlay::reset,
                Qt::UniqueConnection);
    // Qt holds back the resize event of a widget that is not shown yet, so the first layout is
    // done by hand.
    fitToParent();
    // The slot is passed as text, so the compiler will not notice if it is renamed.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    // Built hidden: a child of a page that is not shown would otherwise appear with the page.
    hide();
}

qreal LockedOverlay::opacity() const
{
    return _opacityEffect->opacity();
}

bool LockedOverlay::onPasswordsTab() const
{
    // Without a main view the page is shown on its own.
    return !_mainView || _mainView->currentTab() == MainView::MAIN_TAB_PASSWORDS;
}

// Lays out by the overlay's own size. For 1000 x 700, s is 700 and p is 700 * 452 / 620 = 510: the
// picture goes to (150, 0) at 700 x 510, and the form to (325, 341), overlapping the picture's
// lower 169 pixels.
void LockedOverlay::fitToParent()
{
    const int w = width();
    const int h = height();
    const int s = qMin(w, h);
    const int p = s * 452 / 620;
    _pictureLabel->setGeometry(w / 2 - s / 2, 0, s, p);
    // Must follow setGeometry, because the picture is rendered to the label's current size.
    on_styleUpdate();
    _form->setGeometry(w / 2 - 175, p - 169, 350, 303);
    if (parentWidget() && parentWidget()->isVisible())
        _form->focusInput();
}

void LockedOverlay::fadeIn(bool windowActive)
{
    fitToParent();
    show();
    // Two animations would write the same opacity in turn. Stopping the old one also deletes it,
    // and the QPointer then clears itself.
    if (_fadeInAnimation)
        _fadeInAnimation->stop();
    auto *animation = new QPropertyAnimation(_opacityEffect, "opacity");
    _fadeInAnimation = animation;
    animation->setDuration(fadeInMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Must come after show(): the show event sets _active from the tab alone and clears the owed
    // prompt. Here the window's state is added, and a prompt noted as owed by the next call
    // survives.
    _active = windowActive && onPasswordsTab();
    requestBiometricAuth();
}

void LockedOverlay::showImmediately()
{
    fitToParent();
    _opacityEffect->setOpacity(1.0);
    show();
    // Uses _active as the show event left it; if no show event came because the page is hidden,
    // the earlier value decides.
    requestBiometricAuth();
}

void LockedOverlay::cover()
{
    if (_fadeOutAnimation) {
        qInfo("LockedOverlay::cover: fade-out stopped");
        // An animation stopped before its end does not emit finished, so on_AnimationFinished does
        // not run and the overlay stays usable.
        _fadeOutAnimation->stop();
    }
    if (_fadeInAnimation)
        _fadeInAnimation->stop();
    fitToParent();
    // Set only after both animations have stopped, or their next step would overwrite it.
    _opacityEffect->setOpacity(1.0);
    show();
}

void LockedOverlay::requestBiometricAuth()
{
    if (_active)
        _form->execute();
    else
        _biometricPending = true;
}

void LockedOverlay::showLogic()
{
    qInfo("LockedOverlay::showEvent: visible");
    _active = onPasswordsTab();
    if (_biometricConfig && _biometricConfig->biometricLoginEnabled() && _biometricPending) {
        fitToParent();
        qInfo("LockedOverlay::showEvent: fire biometric auth");
        // With the form as context object, the delayed call is dropped if the form is destroyed
        // first.
        QTimer::singleShot(owedPromptDelayMs, _form, &LockedOverlayForm::execute);
    } else {
        _form->shown();
    }
    // Cleared in both branches, so one debt gives at most one prompt, and none if biometric login
    // is off by then.
    _biometricPending = false;
}

void LockedOverlay::showEvent(QShowEvent *event)
{
    OverlayWidget::showEvent(event);
    _shownOnce = true;
    if (!_spent)
        showLogic();
}

void LockedOverlay::hideEvent(QHideEvent *event)
{
    OverlayWidget::hideEvent(event);
    qInfo("Locked overlay::hideEvent: not visible");
    // Hidden as it is built: no prompt of its own can be running yet, and another's stays open.
    if (_spent || !_shownOnce)
        return;
    // The prompt is closed below, so an active overlay owes a new one for its next show. This has
    // to be tested before _active is reset.
    if (_active && _biometricConfig && _biometricConfig->isEnabledForCurrentUser())
        _biometricPending = true;
    _active = false;
    _form->closeBiometricPrompt();
}

bool LockedOverlay::event(QEvent *event)
{
    // A widget that stayed visible gets no show event when the user returns to its window, so
    // activation runs the same logic.
    if (event->type() == QEvent::WindowActivate && !_spent) {
        qInfo("LockedOverlay::event: activate window");
        showLogic();
    }
    return OverlayWidget::event(event);
}

void LockedOverlay::resizeEvent(QResizeEvent *event)
{
    OverlayWidget::resizeEvent(event);
    fitToParent();
}

void LockedOverlay::paintEvent(QPaintEvent *event)
{
    // A QWidget subclass has to draw PE_Widget itself for a style sheet's background and border to
    // appear.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    OverlayWidget::paintEvent(event);
}

void LockedOverlay::on_pwdChanged(const QString &text)
{
    if (PasswordHasher::instance().verify(text)) {
        fadeOut();
        return;
    }
    _form->passwordFailed();
    // Besides the layout, this puts the focus back on the input while the parent is visible.
    fitToParent();
}

void LockedOverlay::fadeOut()
{
    qInfo("LockedOverlay::fadeOut");
    // A second unlock during the fade starts it again from full opacity; the deleted animation no
    // longer reports its end, so unlocked is emitted once.
    delete _fadeOutAnimation.data();
    auto *animation = new QPropertyAnimation(_opacityEffect, "opacity");
    _fadeOutAnimation = animation;
    animation->setDuration(fadeOutMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, &LockedOverlay::on_AnimationFinished, Qt::UniqueConnection);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    _form->reset();
}

void LockedOverlay::on_AnimationFinished()
{
    // Set before anything else: hide() below runs hideEvent, which must not note a new prompt as
    // owed, and receivers of unlocked already see isSpent() as true.
    _spent = true;
    emit unlocked();
    hide();
    disconnect(_form, nullptr, this, nullptr);
    if (_biometricConfig)
        disconnect(_biometricConfig, nullptr, this, nullptr);
    if (_fadeOutAnimation)
        disconnect(_fadeOutAnimation, nullptr, this, nullptr);
    // A form left behind would still answer biometric results; the typed password goes with it.
    _form->detach();
    // Deletion is deferred because this slot runs inside the animation's signal, with the overlay
    // still in use on the stack.
    deleteLater();
}

void LockedOverlay::reset()
{
    qInfo("LockedOverlay::reset (biometric setting toggled)");
    _form->reset();
    // No prompt starts here; it waits for the next show event or window activation.
    _biometricPending = true;
}

void LockedOverlay::on_styleUpdate()
{
    _pictureLabel->setPixmap(FileUtil::svgToPixmap(lockPicture, _pictureLabel->rect(), devicePixelRatioF()));
}
