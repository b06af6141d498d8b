/*
 * Puts a fixed-size icon and a name that takes the remaining width in one row. The two setters are
 * independent and may come in either order; until setSpaceName is called the name label shows a
 * placeholder.
 */
#include "SyncFileSafeView.h"

#include "SpaceUtil.h"

#include <QHBoxLayout>
#include <QLabel>

SyncFileSafeView::SyncFileSafeView(QWidget *parent)
    : QFrame(parent), m_spaceIcon(new QLabel(this)), m_spaceName(new QLabel(this))
{
    setObjectName(QStringLiteral("SyncFileSafeView"));
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setLineWidth(0);
    resize(400, 42);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setContentsMargins(5, 5, 5, 5);
    m_spaceIcon->setObjectName(QStringLiteral("spaceIcon"));
    m_spaceIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spaceIcon->setFixedSize(20, 20);
    m_spaceName->setObjectName(QStringLiteral("spaceName"));
    // With automatic detection a name such as "<b>A</b>" would be shown as bold text instead of as
    // typed.
    m_spaceName->setTextFormat(Qt::PlainText);
    m_spaceName->setText(QStringLiteral("[remote_path]"));
    layout->addWidget(m_spaceIcon);
    layout->addWidget(m_spaceName, 1);
}

void SyncFileSafeView::setSpaceName(const QString &name)
{
    m_spaceName->setText(name);
}

void SyncFileSafeView::setSpaceType(const QString &safeType)
{
    // The label's fixed size of 20 by 20 determines the size of the icon.
    m_spaceIcon->setPixmap(SpaceUtil::spaceIcon(safeType, m_spaceIcon->rect()));
}
