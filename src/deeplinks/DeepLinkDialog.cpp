#include "DeepLinkDialog.h"

#include <QDebug>

// PLACEHOLDER: the share-link dialog replaces this file.
void DeepLinkDialog::showDeepLinkDialog(QWidget *, std::unique_ptr<QWidget> &, const QString &fullPathName,
                                        const DeepLinkResultTO &)
{
    qDebug() << "DeepLinkDialog::showDeepLinkDialog: full pathname:" << fullPathName;
}
