#pragma once

#include "DeepLinkDialog.h"

#include <QFrame>
#include <QMap>
#include <QPair>
#include <QString>

class QPushButton;

namespace Ui {
class DeepLinkCopyFrame;
}

// One row of the share-link dialog: a picture for the kind of link, its title over a description, and the
// "Copy link" button, which the dialog connects.
class DeepLinkCopyFrame : public QFrame
{
    Q_OBJECT

public:
    DeepLinkCopyFrame(DeepLinkDialog::fsObjectType objectType, DeepLinkDialog::actionType action, QWidget *parent);
    ~DeepLinkCopyFrame() override;

    QPushButton *copyLinkButton() const;

private slots:
    void on_styleUpdate();

private:
    using Texts = QPair<QString, QString>;

    Ui::DeepLinkCopyFrame *ui;
    DeepLinkDialog::actionType m_action;
    QMap<DeepLinkDialog::fsObjectType, QMap<DeepLinkDialog::actionType, Texts>> m_texts;
};
