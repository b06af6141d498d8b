#include "LoginDualView.h"

// PLACEHOLDER: the two-column login frame replaces this file.
LoginDualView::LoginDualView(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("LoginDualView"));
}
