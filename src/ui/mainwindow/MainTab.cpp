/*
 * Shows a tab as a type icon, a label and a warning icon, and signals a press while it is
 * unselected. The display is fed in two steps: updateIcons renders the pixmaps for the tab id,
 * label size and pixel ratio, and updateWarning puts them on the labels. A style update runs both
 * steps, while setWarningCount and setSelected run only the second. A press does not change the
 * selection itself; the receiver of the signal has to call setSelected.
 */
#include "MainTab.h"
#include "ui_MainTab.h"

#include "FileUtil.h"
#include "IDravoApplication.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
const QString warningIconPath = QStringLiteral(":/res/space/da4013.error.svg");

// The type icon of each tab id; empty for an id without one.
QString typeIconPath(int tabId)
{
    switch (tabId) {
    case 0:
        return QStringLiteral(":/res/tabs/da3001.key.svg");
    case 1:
        return QStringLiteral(":/res/tabs/da3002.files_generic.svg");
    case 2:
        return QStringLiteral(":/res/tabs/da3005.settings.svg");
    default:
        return QString();
    }
}
} // namespace

MainTab::MainTab(QWidget *parent) : QWidget(parent), m_ui(new Ui::MainTab)
{
    m_ui->setupUi(this);
    // Renders with the tab id held at this point. setTabId only stores a number, so a later change
    // of id needs a call of updateIcons.
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

MainTab::~MainTab()
{
    delete m_ui;
}

void MainTab::setText(const QString &text)
{
    m_ui->tabTextLabel->setText(text);
}

QString MainTab::text() const
{
    return m_ui->tabTextLabel->text();
}

void MainTab::on_styleUpdate()
{
    updateIcons();
    updateWarning();
}

void MainTab::updateIcons()
{
    const double ratio = devicePixelRatioF();
    m_warningPixmap = FileUtil::svgToPixmap(warningIconPath, m_ui->tabWarningIcon->rect(), ratio);
    m_ui->tabWarningIcon->setPixmap(m_warningPixmap);
    const QString typePath = typeIconPath(m_tabId);
    if (!typePath.isEmpty())
        m_typePixmap = FileUtil::svgToPixmap(typePath, m_ui->tabTypeIcon->rect(), ratio);
}

void MainTab::setWarningCount(int errorCount)
{
    m_warningCount = errorCount;
    updateWarning();
}

void MainTab::updateWarning()
{
    // Only whether there are problems shows, never how many.
    const bool warn = m_warningCount != 0;
    setToolTip(warn ? m_warningText : QString());
    m_ui->tabWarningIcon->setVisible(warn);
    m_ui->tabWarningIcon->clear();
    m_ui->tabWarningIcon->setPixmap(m_warningPixmap);
    m_ui->tabTypeIcon->clear();
    m_ui->tabTypeIcon->setPixmap(m_typePixmap);
}

void MainTab::setSelected(bool value)
{
    // The showTableIcon property writes its field directly without running any code, so a new
    // value takes effect here.
    m_ui->tabTypeIcon->setVisible(m_showTableIcon);
    m_selected = value;
    // The style sheet's rules on the selected property apply only after polishing again.
    style()->unpolish(this);
    style()->unpolish(m_ui->tabTextLabel);
    style()->polish(m_ui->tabTextLabel);
    style()->polish(this);
    updateWarning();
}

void MainTab::mousePressEvent(QMouseEvent *)
{
    // A selected tab stays silent, so a second press does not select its page again.
    if (!m_selected)
        emit tabClicked(m_tabId);
}

void MainTab::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass paints the style sheet's background only when asked to.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
