#include "DebugDialog.h"

// PLACEHOLDER: the debug dialog replaces this file.
DebugDialog::DebugDialog(ApplicationLog *, GlobalActions *, ServerList *, ISession *, LoginController *,
                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DebugDialog"));
}

void DebugDialog::makeVisible() {}
