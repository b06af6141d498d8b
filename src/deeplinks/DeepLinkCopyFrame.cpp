/*
 * Fills one row of the share-link dialog for a given pair of object type and action. The
 * constructor builds a table of titles and descriptions, picks the entry for its pair, draws the
 * picture and subscribes to style changes. A later style change redraws the picture only; the
 * texts stay as they were set.
 */
#include "DeepLinkCopyFrame.h"
#include "ui_DeepLinkCopyFrame.h"

#include "FileUtil.h"
#include "IDravoApplication.h"

#include <QStringList>

namespace {
// By the action's value.
const QStringList actionPictures{QStringLiteral(":/res/deeplinks/da5023.cloud_download.svg"),
                                 QStringLiteral(":/res/deeplinks/da5022.folder_open.svg"),
                                 QStringLiteral(":/res/deeplinks/da5021.visibility.svg")};
} // namespace

DeepLinkCopyFrame::DeepLinkCopyFrame(DeepLinkDialog::fsObjectType objectType, DeepLinkDialog::actionType action,
                                     QWidget *parent)
    : QFrame(parent), ui(new Ui::DeepLinkCopyFrame), m_action(action)
{
    ui->setupUi(this);
    using Kind = DeepLinkDialog::fsObjectType;
    using Action = DeepLinkDialog::actionType;
    m_texts[Kind::File][Action::Download] = {tr("Download file from the team safe"),
                                             tr("The team safe opens and the file starts to download.")};
    m_texts[Kind::File][Action::Open] = {tr("Display file in the team safe"),
                                         tr("The selected file is highlighted in the team safe.")};
    m_texts[Kind::File][Action::Show] = {tr("Open file in file viewer"),
                                         tr("The selected file will be opened in the file viewer.")};
    m_texts[Kind::Folder][Action::Download] = {tr("Download folder from the team safe"),
                                               tr("The team safe opens and the folder starts to download.")};
    m_texts[Kind::Folder][Action::Open] = {tr("Display folder in the team safe"),
                                           tr("The selected folder is highlighted in the team safe.")};
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    // A pair without an entry gives two empty texts. The table has none for Folder with Show, and
    // the dialog adds no such row.
    const Texts texts = m_texts.value(objectType).value(action);
    ui->descriptionLabel_header->setText(texts.first);
    ui->descriptionLabel->setText(texts.second);
}

DeepLinkCopyFrame::~DeepLinkCopyFrame()
{
    // Frees only the struct of pointers; the widgets are children of the frame and go with it.
    delete ui;
}

QPushButton *DeepLinkCopyFrame::copyLinkButton() const
{
    return ui->copyLinkButton;
}

void DeepLinkCopyFrame::on_styleUpdate()
{
    // The action's number is the index into the picture list: Download (0) takes the first
    // picture, Show (2) the third. A new action needs its picture at the matching position.
    ui->icon->setPixmap(FileUtil::svgToPixmap(actionPictures.value(int(m_action)), ui->icon->rect(),
                                              devicePixelRatioF()));
}
