#include "Uninstaller.h"

// PLACEHOLDER: the uninstaller replaces this file.
void Uninstaller::showWizard(QWidget *) {}
