/*
 * Draws one table row from a small stored state. setIconType and setSafeType record which picture
 * is wanted, and on_styleUpdate renders it, so a change of style can redraw the row without its
 * caller. The later of the two setters wins. The padlock is independent of them: it is rendered on
 * each update but stays hidden until showEncryptionIcon.
 */
#include "UninstallerTableElement.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "SpaceUtil.h"
#include "ui_UninstallerTableElement.h"

#include <QApplication>
#include <QMetaEnum>
#include <QStyle>

namespace {
const char *const padlockPicture = ":/res/space/da4014.enhanced_encryption.svg";
}

UninstallerTableElement::UninstallerTableElement(QWidget *parent)
    : QFrame(parent), m_ui(new Ui::UninstallerTableElement)
{
    m_ui->setupUi(this);
    m_ui->fileSafeName->setTextFormat(Qt::PlainText);
    // The slot is given as text, so the compiler does not notice if on_styleUpdate is renamed.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    m_ui->padlockIconLabel->setPixmap(QPixmap());
    m_ui->padlockIconLabel->hide();
}

UninstallerTableElement::~UninstallerTableElement()
{
    delete m_ui;
}

void UninstallerTableElement::setText(const QString &text, bool expired)
{
    // The suffix becomes part of the label, so text() returns it too: "Plans" comes back as "Plans
    // (expired)".
    m_ui->fileSafeName->setText(expired ? text + tr(" (expired)") : text);
    m_ui->fileSafeName->setProperty("expired", expired ? QStringLiteral("expired") : QString());
    // Rules that select on the property apply at once.
    m_ui->fileSafeName->style()->unpolish(m_ui->fileSafeName);
    m_ui->fileSafeName->style()->polish(m_ui->fileSafeName);
    m_ui->fileSafeName->update();
}

void UninstallerTableElement::setIconType(IconType type)
{
    switch (type) {
    case IconType::TICK:
        m_iconPath = QStringLiteral(":/res/space/da4011.check_circle.svg");
        break;
    case IconType::BULLET:
        m_iconPath = QStringLiteral(":/res/uninstaller/da4015.bullet.svg");
        break;
    case IconType::PRIVATE:
        m_iconPath = QStringLiteral(":/res/space/da4001.person.svg");
        break;
    default: {
        // A value outside the enumeration has no key: its number stands in.
        const char *key = QMetaEnum::fromType<IconType>().valueToKey(int(type));
        qCritical("UninstallerTableElement::setIconType: unknown icon type: %s",
                  key ? key : QByteArray::number(int(type)).constData());
        break;
    }
    }
    // Reached for an unknown type as well: the row then shows the path set before, or no picture
    // if there was none.
    m_iconSource = IconSource::Path;
    on_styleUpdate();
}

void UninstallerTableElement::setSafeType(const QString &type)
{
    m_iconSource = IconSource::SafeType;
    m_safeType = type;
    on_styleUpdate();
}

void UninstallerTableElement::showEncryptionIcon()
{
    on_styleUpdate();
    m_ui->padlockIconLabel->show();
}

QString UninstallerTableElement::text() const
{
    return m_ui->fileSafeName->text();
}

bool UninstallerTableElement::isPadlockShown() const
{
    // isVisible would be false for a row whose window is not on screen yet; isHidden tells only
    // whether the padlock itself was hidden.
    return !m_ui->padlockIconLabel->isHidden();
}

void UninstallerTableElement::on_styleUpdate()
{
    // Pixmaps have a fixed resolution, so they are rendered anew for the label's size and the
    // screen's pixel ratio.
    const double ratio = qApp->devicePixelRatio();
    const QRect iconRect = m_ui->iconLabel->rect();
    if (m_iconSource == IconSource::SafeType)
        m_ui->iconLabel->setPixmap(SpaceUtil::spaceIcon(m_safeType, iconRect));
    else if (m_iconPath.isEmpty())
        m_ui->iconLabel->setPixmap(QPixmap());
    else
        m_ui->iconLabel->setPixmap(FileUtil::svgToPixmap(m_iconPath, iconRect, ratio));
    m_ui->padlockIconLabel->setPixmap(
        FileUtil::svgToPixmap(QString::fromLatin1(padlockPicture), m_ui->padlockIconLabel->rect(), ratio));
}
