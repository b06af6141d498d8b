#pragma once

#include <QPointer>

#include "OverlayWidget.h"

class BiometricConfig;
class LockedOverlayForm;
class MainView;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// Covers the locked passwords page with the lock picture and the unlock form, fades in and out, checks a
// typed password and tells the page when it is unlocked. It starts a biometric prompt by itself only while
// it shows on the passwords tab of the active window; otherwise the prompt is owed until it next shows.
class LockedOverlay : public OverlayWidget
{
    Q_OBJECT

public:
    LockedOverlay(BiometricConfig *biometricConfig, MainView *mainView, QWidget *parent);

    void fadeIn(bool windowActive);
    void showImmediately();
    // A lock while this overlay covers the page: a running fade-out stops and the overlay shows fully.
    void cover();
    // Unlocked and disconnected: it reacts to nothing more and goes with the next event loop turn.
    bool isSpent() const { return _spent; }

    LockedOverlayForm *form() const { return _form; }
    QLabel *pictureLabel() const { return _pictureLabel; }
    qreal opacity() const;
    bool isActive() const { return _active; }
    bool isBiometricPending() const { return _biometricPending; }

signals:
    void unlocked();
    void lockout();

public slots:
    void on_AnimationFinished();
    void fadeOut();
    void fitToParent();
    void on_pwdChanged(const QString &text);
    void on_styleUpdate();
    void reset();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void requestBiometricAuth();
    void showLogic();
    bool onPasswordsTab() const;

    QLabel *_pictureLabel = nullptr;
    LockedOverlayForm *_form = nullptr;
    BiometricConfig *_biometricConfig;
    QGraphicsOpacityEffect *_opacityEffect = nullptr;
    bool _active = false;
    bool _biometricPending = false;
    bool _spent = false;
    bool _shownOnce = false;
    QPointer<MainView> _mainView;
    QPointer<QPropertyAnimation> _fadeOutAnimation;
    QPointer<QPropertyAnimation> _fadeInAnimation;
};
