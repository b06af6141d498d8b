/*
 * Shows a notice about the ended session that is driven by slots: a timeout opens it, and a login
 * or the close button closes it. Nothing here deletes the dialog on closing, so one object can
 * serve several timeouts. The text is fixed during construction, while the icon is drawn again on
 * style updates.
 */
#include "SessionTerminatedDialog.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "ui_SessionTerminatedDialog.h"

SessionTerminatedDialog::SessionTerminatedDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui::SessionTerminatedDialog)
{
    m_ui->setupUi(this);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &SessionTerminatedDialog::onClose);
    // The slot is found by this string, which must match its declaration.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Not Online"));
    m_ui->infoLabel->setText(
        tr("<html><b><p style=\"font-size:14px;\">Your session has been terminated</p></b><head/><body><p>Due to "
           "inactivity or because your internet connection is down.<br>Please log in again.</p></body></html>"));
    // Must follow the setting of the text, since the size is computed from the current contents.
    adjustSize();
    on_styleUpdate();
}

SessionTerminatedDialog::~SessionTerminatedDialog()
{
    delete m_ui;
}

QString SessionTerminatedDialog::infoText() const
{
    return m_ui->infoLabel->text();
}

const QPixmap SessionTerminatedDialog::iconPixmap() const
{
    return m_ui->iconLabel->pixmap();
}

void SessionTerminatedDialog::onClose()
{
    close();
}

void SessionTerminatedDialog::onSessionTimeout()
{
    qDebug("SessionTerminatedDialog::onSessionTimeout: Session terminated dialog is shown");
    // Returns at once, unlike exec, so the code that reports the timeout is not held up.
    show();
}

void SessionTerminatedDialog::onLoggedIn()
{
    qDebug("SessionTerminatedDialog::onLoggedIn");
    // A login may also come without a timeout before it; closing a dialog that is not shown leaves
    // it hidden.
    close();
}

void SessionTerminatedDialog::on_styleUpdate()
{
    // Drawn again on every change of colour mode, from the bundle of the new mode.
    m_ui->iconLabel->setPixmap(FileUtil::svgToPixmap(QStringLiteral(":/res/tabs/da5001.warning.svg"),
                                                     m_ui->iconLabel->rect(), devicePixelRatioF()));
}
