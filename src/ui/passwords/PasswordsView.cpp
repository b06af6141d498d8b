#include "PasswordsView.h"

#include "PasswordController.h"

// PLACEHOLDER: the passwords view replaces this file.
PasswordsView::PasswordsView(PasswordController *controller, Storage *, BiometricConfig *, QWidget *parent)
    : IPasswordsView(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("PasswordsView"));
}

void PasswordsView::preload()
{
    // Only the first passwords of a login are preloaded.
    if (m_controller)
        disconnect(m_controller, &PasswordController::passwordsReady, this, &IPasswordsView::preload);
}
