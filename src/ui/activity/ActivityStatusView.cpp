#include "ActivityStatusView.h"
#include "ui_ActivityStatusView.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "StringUtil.h"
#include "StyleUtil.h"
#include "SyncAction.h"

#include <QCursor>
#include <QDesktopServices>
#include <QToolTip>
#include <QUrl>

namespace {
const QString unknownClass = QStringLiteral("unknown");
const QString errorClass = QStringLiteral("error");
} // namespace

ActivityStatusView::ActivityStatusView(QWidget *parent, int status)
    : QFrame(parent), m_ui(new Ui::ActivityStatusView)
{
    m_ui->setupUi(this);
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    setStatus(status);
}

ActivityStatusView::~ActivityStatusView()
{
    delete m_ui;
}

void ActivityStatusView::setStatus(int status)
{
    m_status = status;
    m_ui->statusLabel->setText(StringUtil::elideRight(SyncAction::statusToString(status, false),
                                                      m_ui->statusLabel->font(), m_ui->statusLabel->width()));
    setToolTip(SyncAction::statusDescription(status));
    const QString link = SyncAction::statusHelpUrl(status);
    m_ui->infoButton->setToolTip(link.isEmpty() ? QString() : tr("See: %1").arg(link));
    m_ui->infoButton->setVisible(status > SyncAction::STATUS_OK);

    StyleUtil::removeClass(m_ui->statusLabel, errorClass);
    StyleUtil::removeClass(m_ui->statusLabel, unknownClass);
    if (status == SyncAction::STATUS_UNDEFINED || (status >= 2 && status <= 99))
        StyleUtil::addClass(m_ui->statusLabel, unknownClass);
    if (status > SyncAction::ERR_START)
        StyleUtil::addClass(m_ui->statusLabel, errorClass);
}

void ActivityStatusView::on_infoButton_clicked()
{
    const QString link = SyncAction::statusHelpUrl(m_status);
    if (link.isEmpty())
        QToolTip::showText(QCursor::pos(), toolTip());
    else
        QDesktopServices::openUrl(QUrl(link));
}

void ActivityStatusView::on_styleUpdate()
{
    // Drawn at the size it shows at: the button's own rectangle is not laid out yet when the cell is made.
    m_ui->infoButton->setIcon(FileUtil::svgToPixmap(QStringLiteral(":/res/tabs/da5010.info.svg"),
                                                    QRect(QPoint(), m_ui->infoButton->iconSize()),
                                                    devicePixelRatioF()));
}
