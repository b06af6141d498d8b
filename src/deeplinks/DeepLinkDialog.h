#pragma once

#include <QString>

#include <memory>

class DeepLinkResultTO;
class QWidget;

// PLACEHOLDER until the share-link dialog is built: shows no links.
class DeepLinkDialog
{
public:
    // The notice slot belongs to the caller; the links' notice goes there.
    static void showDeepLinkDialog(QWidget *parent, std::unique_ptr<QWidget> &notice, const QString &fullPathName,
                                   const DeepLinkResultTO &result);
};
