#pragma once

#include <QFrame>

#include "StatisticsData.h"

struct LoginSectionState;

// The settings page of the main view, through which the main window, the application and the login-section
// controller reach it.
class IMainSettingsView : public QFrame
{
    Q_OBJECT

public:
    explicit IMainSettingsView(QWidget *parent = nullptr) : QFrame(parent) {}

    // Shows the four login switches and the biometric text that goes with them.
    virtual void setLoginSettings(const LoginSectionState &state) = 0;
    virtual void updateBiometricLoginText(bool enabled, const QString &user) = 0;
    // Tells the user that biometric login is on and how to keep the account reachable without it.
    virtual void showBiometricLoginActivated() = 0;
    // The usage record of what the page shows now.
    virtual StatisticsData statisticsData(int localSafes, int localEncryptedSafes, bool consentAgreed) = 0;
};
