/*
 * Builds a share link from the server's web base and the link id, and offers it in rows that
 * differ by action. showDeepLinkDialog() runs the dialog modally. The constructor first settles
 * the link and whether the path is a file, then creates the rows that depend on it. A click on a
 * row's button goes through copyWithAction(), which fills the clipboard and ends the dialog with
 * 1; cancelling ends it with 0. Only the result 1 leads to the notice over the parent window.
 */
#include "DeepLinkDialog.h"
#include "ui_DeepLinkDialog.h"

#include "DarkModeHandler.h"
#include "DeepLinkCopyFrame.h"
#include "DravoSession.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "ServerEntry.h"

#include <QClipboard>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int noticeWidth = 337;
constexpr int noticeHeight = 48;
constexpr int noticeShownMs = 4000;
const QString infoPicture = QStringLiteral(":/res/deeplinks/da5024.info.svg");

// 10 points in pixels of the primary screen.
int noticeMargin()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->physicalDotsPerInch() : 72.0;
    return qRound(10.0 * 72.0 / (dpi > 0 ? dpi : 72.0));
}
} // namespace

void DeepLinkDialog::showDeepLinkDialog(QWidget *parent, std::unique_ptr<QWidget> &notice,
                                        const QString &fullPathName, const DeepLinkResultTO &result)
{
    qDebug() << "DeepLinkDialog::showDeepLinkDialog: full pathname:" << fullPathName;
    DeepLinkDialog dialog(fullPathName, result, nullptr);
    // 1 comes from copyWithAction() alone. Without a parent the link is still copied, but there is
    // no window to show the notice on.
    if (dialog.exec() != 1 || !parent)
        return;
    const QString style = QStringLiteral("color: %1; background: %2; font-weight: bold; font-size: 14px; "
                                         "border-radius: 6px; padding-left: 25px; padding-right: 25px;")
                              .arg(DarkModeHandler::color(QStringLiteral("TOOLTIP_TEXT")),
                                   DarkModeHandler::color(QStringLiteral("TOOLTIP_BG")));
    parent->setFocus();
    // The notice is held by the caller's slot and is also a child of the parent window. The slot
    // must therefore be emptied before the window deletes its children, or the notice would be
    // deleted twice.
    notice = std::make_unique<QWidget>(parent);
    notice->setObjectName(QStringLiteral("deepLinkNotice"));
    auto *label = new QLabel(tr("Link copied to clipboard"), notice.get());
    label->setObjectName(QStringLiteral("deepLinkNoticeLabel"));
    auto *layout = new QVBoxLayout;
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(label);
    notice->setLayout(layout);
    // The style has no selector, so it applies to the label inside the notice as well.
    notice->setStyleSheet(notice->styleSheet() + style);
    const int margin = noticeMargin();
    // Top right corner, in the parent's coordinates: for a parent 1000 wide and a margin of 10, x
    // is 1000 - 337 - 10 = 653 and y is 10.
    notice->setGeometry(parent->width() - noticeWidth - margin, margin, noticeWidth, noticeHeight);
    notice->show();
    // The notice is the timer's context object. If a new notice replaces it within the 4 seconds,
    // the pending call is dropped with it and cannot touch the new one. Afterwards the notice is
    // only hidden and stays in the slot.
    QTimer::singleShot(noticeShownMs, notice.get(), &QWidget::hide);
}

DeepLinkDialog::DeepLinkDialog(const QString &fullPathName, const DeepLinkResultTO &result, QWidget *parent)
    : QDialog(parent), ui(new Ui::DeepLinkDialog), m_fullPathName(fullPathName), m_result(result)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // For the id abc this ends in "/r/#/deep-link/abc". The action suffix is added later, after
    // the "#", and so belongs to the URL's fragment.
    m_shareLink = webBase() + QStringLiteral("/r/#/deep-link/") + m_result.deepLinkId();

    const QFileInfo info(m_fullPathName);
    // Must be set before the rows are added, as addCopyFrame() passes it on. A path that is not an
    // existing file counts as a folder.
    m_objectType = info.isFile() ? fsObjectType::File : fsObjectType::Folder;
    qDebug() << "DeepLinkDialog::DeepLinkDialog: file:" << m_fullPathName << "isFile:" << info.isFile()
             << "isBundle:" << info.isBundle() << "isDir:" << info.isDir() << "isShortcut:" << info.isShortcut()
             << "isSymLink:" << info.isSymLink();

    const bool isFile = m_objectType == fsObjectType::File;
    // The name comes from the disk: shown as written, never as markup.
    for (QLabel *label : {ui->headerLabel_0, ui->headerLabel_1, ui->headerLabel_2, ui->headerLabel_3})
        label->setTextFormat(Qt::PlainText);
    ui->headerLabel_0->setText(tr("Share link"));
    ui->headerLabel_1->setText((isFile ? tr("Selected file: %1") : tr("Selected folder: %1")).arg(info.fileName()));
    ui->headerLabel_2->setText(tr("You can send a link to members of this team safe."));
    ui->headerLabel_3->setText(
        isFile ? tr("Clicking the created link will lead the team safe member directly to the desired file.")
               : tr("Clicking the created link will lead the team safe member directly to the desired folder."));

    m_openFrame = addCopyFrame(actionType::Open, &DeepLinkDialog::openActionCopyLinkButtonClicked);
    // There is no viewer link for folders, so m_showFrame stays null for them.
    if (isFile)
        m_showFrame = addCopyFrame(actionType::Show, &DeepLinkDialog::previewActionCopyLinkButtonClicked);
    m_downloadFrame = addCopyFrame(actionType::Download, &DeepLinkDialog::downloadActionCopyLinkButtonClicked);

    connect(ui->cancelButton, &QPushButton::clicked, this, &DeepLinkDialog::cancel);
    // Ties the dialog to the size its layout asks for, so it fits two rows or three and the user
    // cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

// The rows are owned by the unique_ptrs and are also children of ui->widget. They have to go
// before the base class deletes the widget tree; each one then takes itself off its parent. The
// destructor lives here because the header only forward-declares DeepLinkCopyFrame.
DeepLinkDialog::~DeepLinkDialog()
{
    m_openFrame.reset();
    m_showFrame.reset();
    m_downloadFrame.reset();
    delete ui;
}

std::unique_ptr<DeepLinkCopyFrame> DeepLinkDialog::addCopyFrame(actionType action, void (DeepLinkDialog::*slot)())
{
    auto frame = std::make_unique<DeepLinkCopyFrame>(m_objectType, action, ui->widget);
    ui->copyFramesLayout->addWidget(frame.get());
    connect(frame->copyLinkButton(), &QPushButton::clicked, this, slot);
    return frame;
}

// Prefers the host name set for deep links and falls back to the server's own address. Either is
// used unchanged as the start of the link; without a server the base is empty.
QString DeepLinkDialog::webBase()
{
    const ServerEntry *server = DravoSession::instance()->server();
    if (!server)
        return QString();
    const QString hostname = server->deeplinks_hostname();
    return hostname.isEmpty() ? server->url() : hostname;
}

void DeepLinkDialog::copyWithAction(const QString &suffix)
{
    QGuiApplication::clipboard()->setText(m_shareLink + suffix, QClipboard::Clipboard);
    done(1);
}

void DeepLinkDialog::cancel()
{
    done(0);
}

void DeepLinkDialog::openActionCopyLinkButtonClicked()
{
    copyWithAction(QStringLiteral("?action=open"));
}

// The action type is called Show, but the word in the link is "preview".
void DeepLinkDialog::previewActionCopyLinkButtonClicked()
{
    copyWithAction(QStringLiteral("?action=preview"));
}

void DeepLinkDialog::downloadActionCopyLinkButtonClicked()
{
    copyWithAction(QStringLiteral("?action=download"));
}

void DeepLinkDialog::on_styleUpdate()
{
    ui->infoDeepLinkIcon->setPixmap(
        FileUtil::svgToPixmap(infoPicture, ui->infoDeepLinkIcon->rect(), devicePixelRatioF()));
}
