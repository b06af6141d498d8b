#include "ActivityStatusView.h"
#include "ui_ActivityStatusView.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "StringUtil.h"
#include "StyleUtil.h"
#include "SyncAction.h"

#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QStyle>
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
    m_text = SyncAction::statusToString(status, false);
    m_ui->statusLabel->setText(m_text);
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
    fitText();
}

QSize ActivityStatusView::sizeHint() const
{
    // The whole text, in the font the style sheet gives the label, so that a column fitting its cells fits
    // the text: the label's own hint follows what it shows, which may be cut already.
    m_ui->statusLabel->ensurePolished();
    const QMargins margins = layout()->contentsMargins();
    int width = margins.left() + margins.right() + m_ui->statusLabel->fontMetrics().horizontalAdvance(m_text) +
                2 * m_ui->statusLabel->margin() + m_ui->statusLabel->contentsMargins().left() +
                m_ui->statusLabel->contentsMargins().right();
    if (!m_ui->infoButton->isHidden())
        width += layout()->spacing() + m_ui->infoButton->sizeHint().boundedTo(m_ui->infoButton->maximumSize()).width();
    // The table measures its column by this hint but places the cell inside the item's text margins, one focus
    // frame margin and a pixel on either side.
    width += 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    return {width, QFrame::sizeHint().height()};
}

void ActivityStatusView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitText();
}

void ActivityStatusView::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        fitText();
}

void ActivityStatusView::fitText()
{
    // Cut at the width the layout gave the label, measured in its polished font; before the cell is laid out
    // the text stays whole.
    QLabel *label = m_ui->statusLabel;
    if (!testAttribute(Qt::WA_Resized) && !isVisible()) {
        label->setText(m_text);
        return;
    }
    label->ensurePolished();
    label->setText(StringUtil::elideRight(m_text, label->font(), label->contentsRect().width()));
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
