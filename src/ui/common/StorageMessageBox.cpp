/*
 * Turns a storage warning into a box with an empty header and a single Ok button.
 */
#include "StorageMessageBox.h"

#include "MessageBoxDialog.h"

StorageMessageBox::StorageMessageBox(QWidget *parent) : m_parent(parent) {}

void StorageMessageBox::showStorageWarning(const QString &title, const QString &text)
{
    MessageBoxDialog::warning(m_parent.data(), title, QString(), {text}, IMessageBoxDialog::StandardButton::Ok);
}
