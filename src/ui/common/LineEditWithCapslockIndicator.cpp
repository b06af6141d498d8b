/*
 * Shows a line edit with an icon that follows the Caps Lock state. A timer, running between the
 * show and hide events, calls updateCapsLockState, which sets the icon's visibility; the
 * constructor calls it once too, so the icon is right before the first poll.
 */
#include "LineEditWithCapslockIndicator.h"

#include "CapsLock.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "ui_LineEditWithCapslockIndicator.h"

#include <QTimer>

LineEditWithCapslockIndicator::LineEditWithCapslockIndicator(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::LineEditWithCapslockIndicator), m_pollTimer(new QTimer(this))
{
    m_ui->setupUi(this);
    m_ui->lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    updateCapsLockState();
    connect(m_pollTimer, &QTimer::timeout, this, &LineEditWithCapslockIndicator::updateCapsLockState);
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

LineEditWithCapslockIndicator::~LineEditWithCapslockIndicator()
{
    m_pollTimer->stop();
    delete m_ui;
    // The timer is also a child of this widget; deleting it here takes it out of the child list,
    // so it is not deleted twice.
    delete m_pollTimer;
}

QLineEdit *LineEditWithCapslockIndicator::lineEdit() const
{
    return m_ui->lineEdit;
}

bool LineEditWithCapslockIndicator::isCapsLockIconShown() const
{
    // isHidden() tells the label's own state; isVisible() would also be false while a parent is
    // hidden.
    return !m_ui->capsLockLabel->isHidden();
}

bool LineEditWithCapslockIndicator::isPolling() const
{
    return m_pollTimer->isActive();
}

void LineEditWithCapslockIndicator::updateCapsLockState()
{
    m_ui->capsLockLabel->setVisible(isCapsLockOn());
}

void LineEditWithCapslockIndicator::on_styleUpdate()
{
    m_ui->capsLockLabel->setPixmap(FileUtil::svgToPixmap(QStringLiteral(":/res/loginview/da2001.keyboard_capslock.svg"),
                                                         m_ui->capsLockLabel->rect(), devicePixelRatioF()));
}

void LineEditWithCapslockIndicator::showEvent(QShowEvent *event)
{
    // The first tick comes 200 ms after the show; until then the icon keeps the state last polled.
    m_pollTimer->start(kPollIntervalMs);
    QWidget::showEvent(event);
}

void LineEditWithCapslockIndicator::hideEvent(QHideEvent *event)
{
    m_pollTimer->stop();
    QWidget::hideEvent(event);
}
