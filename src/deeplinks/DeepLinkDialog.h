#pragma once

#include "DeepLinkResultTO.h"

#include <QDialog>
#include <QString>

#include <memory>

class DeepLinkCopyFrame;

namespace Ui {
class DeepLinkDialog;
}

// Shows the share link the service made for a local file or folder: one row per kind of link, each with a
// button that copies the link with its action to the clipboard and closes the dialog.
class DeepLinkDialog : public QDialog
{
    Q_OBJECT

public:
    enum class fsObjectType { File = 0, Folder = 1 };
    Q_ENUM(fsObjectType)
    enum class actionType { Download = 0, Open = 1, Show = 2 };
    Q_ENUM(actionType)

    // Runs the dialog for the result; after a copy, the notice "Link copied to clipboard" is shown over the
    // parent window for 4 s. The notice goes into the caller's slot, which lets the previous one go.
    static void showDeepLinkDialog(QWidget *parent, std::unique_ptr<QWidget> &notice, const QString &fullPathName,
                                   const DeepLinkResultTO &result);

    DeepLinkDialog(const QString &fullPathName, const DeepLinkResultTO &result, QWidget *parent);
    ~DeepLinkDialog() override;

    // The link without its action suffix.
    QString shareLink() const { return m_shareLink; }

private slots:
    void cancel();
    void openActionCopyLinkButtonClicked();
    void previewActionCopyLinkButtonClicked();
    void downloadActionCopyLinkButtonClicked();
    void on_styleUpdate();

private:
    static QString webBase();
    void copyWithAction(const QString &suffix);
    std::unique_ptr<DeepLinkCopyFrame> addCopyFrame(actionType action, void (DeepLinkDialog::*slot)());

    Ui::DeepLinkDialog *ui;
    QString m_fullPathName;
    DeepLinkResultTO m_result;
    QString m_shareLink;
    fsObjectType m_objectType = fsObjectType::Folder;
    std::unique_ptr<DeepLinkCopyFrame> m_openFrame;
    std::unique_ptr<DeepLinkCopyFrame> m_showFrame;
    std::unique_ptr<DeepLinkCopyFrame> m_downloadFrame;
};
