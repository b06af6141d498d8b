#include "LoginView.h"

#include "LoginController.h"
#include "LoginDualView.h"

// PLACEHOLDER: the login screens replace this file.
LoginView::LoginView(LoginController *controller, QWidget *parent)
    : ILoginView(parent), m_controller(controller), m_loginDualView(new LoginDualView(this))
{
    setObjectName(QStringLiteral("LoginView"));
    m_loginDualView->hide();
}
