#include "WizardView.h"

// PLACEHOLDER: the setup wizard replaces this file.
WizardView::WizardView(DirUtil *, FileSafeDao *, SyncSettingsDao *, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("WizardView"));
}

QList<int> WizardView::defaultSequence()
{
    return {1, 2, 3, 4, 5, 6, 7};
}
