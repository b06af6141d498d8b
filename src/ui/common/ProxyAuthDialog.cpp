/*
 * Collects a user name and a password in a form whose question text the caller supplies. The
 * caller sets the text, runs the dialog and reads both inputs afterwards; the values live in the
 * input widgets.
 */
#include "ProxyAuthDialog.h"

#include "FileUtil.h"
#include "ui_ProxyAuthDialog.h"

#include <QPushButton>

ProxyAuthDialog::ProxyAuthDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::ProxyAuthDialog)
{
    m_ui->setupUi(this);
    m_ui->iconLabel->setPixmap(FileUtil::svgToPixmap(QStringLiteral(":/res/tabs/da5001.warning.svg"),
                                                     m_ui->iconLabel->rect(), devicePixelRatioF()));
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QObject::tr("Ok"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QObject::tr("Cancel"));
    // A dynamic property that style sheet selectors can match, to tell this button from Ok.
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setProperty("cancelButton", true);
}

ProxyAuthDialog::~ProxyAuthDialog()
{
    delete m_ui;
}

void ProxyAuthDialog::setText(const QString &text)
{
    m_ui->textLabel->setText(text);
}

QString ProxyAuthDialog::text() const
{
    return m_ui->textLabel->text();
}

QString ProxyAuthDialog::username() const
{
    return m_ui->usernameInput->text();
}

QString ProxyAuthDialog::password() const
{
    return m_ui->passwordInput->text();
}

void ProxyAuthDialog::setCredentials(const QString &username, const QString &password)
{
    // Fills the same inputs that username and password read, so these values come back just like
    // typed ones.
    m_ui->usernameInput->setText(username);
    m_ui->passwordInput->setText(password);
}
