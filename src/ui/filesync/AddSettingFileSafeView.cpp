/*
 * Builds a row of icon, padlock and name in a grid and fills it through two setters.
 * setFileSafeName sets the text and the property that styles it; setSpaceType stores the type and
 * draws the icons through on_styleUpdate, which is also connected to the application's style
 * updates. The type is kept so that such a redraw finds the right icon again.
 */
#include "AddSettingFileSafeView.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "SpaceUtil.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QStyle>

AddSettingFileSafeView::AddSettingFileSafeView(QWidget *parent)
    : QFrame(parent), m_iconLabel(new QLabel(this)), m_padlockIconLabel(new QLabel(this)),
      m_fileSafeName(new QLabel(this))
{
    setObjectName(QStringLiteral("AddSettingFileSafeView"));
    resize(400, 66);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    auto *layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    layout->setContentsMargins(2, 2, 2, 2);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // on_styleUpdate draws for this label's rect(), so the fixed size also decides the size of the
    // picture.
    m_iconLabel->setFixedSize(40, 40);
    m_padlockIconLabel->setObjectName(QStringLiteral("padlockIconLabel"));
    m_padlockIconLabel->setFixedSize(9, 12);
    m_fileSafeName->setObjectName(QStringLiteral("fileSafeName"));
    m_fileSafeName->setTextFormat(Qt::PlainText);
    QFont font = m_fileSafeName->font();
    font.setPointSize(16);
    m_fileSafeName->setFont(font);
    m_fileSafeName->setText(QStringLiteral("TextLabel"));
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
    layout->addWidget(m_iconLabel, 0, 1);
    layout->addWidget(m_padlockIconLabel, 0, 2);
    layout->addWidget(m_fileSafeName, 0, 3);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 4);

    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    m_padlockIconLabel->setPixmap(QPixmap());
    // Setting a pixmap does not show a hidden label, so the padlock stays out of sight when
    // on_styleUpdate draws it.
    m_padlockIconLabel->hide();
}

void AddSettingFileSafeView::setFileSafeName(const QString &name, bool expired)
{
    m_fileSafeName->setText(expired ? name + tr(" (expired)") : name);
    m_fileSafeName->setProperty("expired", expired ? QStringLiteral("expired") : QString());
    // Property selectors of a style sheet are evaluated when a widget is polished, so the changed
    // property needs unpolish and polish to take effect.
    m_fileSafeName->style()->unpolish(m_fileSafeName);
    m_fileSafeName->style()->polish(m_fileSafeName);
    m_fileSafeName->update();
}

void AddSettingFileSafeView::setSpaceType(const QString &spaceType)
{
    // Stored first, because on_styleUpdate reads it.
    m_spaceType = spaceType;
    on_styleUpdate();
}

void AddSettingFileSafeView::on_styleUpdate()
{
    m_iconLabel->setPixmap(SpaceUtil::spaceIcon(m_spaceType, m_iconLabel->rect()));
    m_padlockIconLabel->setPixmap(FileUtil::svgToPixmap(QStringLiteral(":/res/space/da4014.enhanced_encryption.svg"),
                                                        m_padlockIconLabel->rect(), qApp->devicePixelRatio()));
}
