/*
 * Collects a password in a form and ends with the standard accepted or rejected result, on which
 * the caller decides whether to read password. The error line starts hidden and is switched by the
 * caller.
 */
#include "UnlockWithPasswordDialog.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "ui_UnlockWithPasswordDialog.h"

#include <QLineEdit>

UnlockWithPasswordDialog::UnlockWithPasswordDialog(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::UnlockWithPasswordDialog)
{
    m_ui->setupUi(this);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // setType does not restyle the button, so the types are set here, before the dialog is first
    // shown.
    m_ui->cancelButton->setType(PushButton::ButtonType::Other);
    m_ui->okButton->setType(PushButton::ButtonType::UnlockWithPassword);
    // The form's field is a wrapper; the real QLineEdit inside it has to be asked for.
    m_ui->lineEdit->lineEdit()->setEchoMode(QLineEdit::Password);
    m_ui->lineEdit->lineEdit()->setAlignment(Qt::AlignCenter);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Takes the close button off the title bar. Window flags are changed here because doing so on
    // a shown window hides it.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    setErrorVisible(false);
}

UnlockWithPasswordDialog::~UnlockWithPasswordDialog()
{
    delete m_ui;
}

void UnlockWithPasswordDialog::setErrorVisible(bool visible)
{
    m_ui->errorText->setVisible(visible);
}

bool UnlockWithPasswordDialog::isErrorVisible() const
{
    // isVisible would be false for as long as the dialog itself is not shown.
    return !m_ui->errorText->isHidden();
}

QString UnlockWithPasswordDialog::password() const
{
    return m_ui->lineEdit->lineEdit()->text();
}

void UnlockWithPasswordDialog::on_styleUpdate()
{
    m_ui->passwordIcon->setPixmap(FileUtil::svgToPixmap(QStringLiteral(":/res/tabs/da2002.key.svg"),
                                                        m_ui->passwordIcon->rect(), devicePixelRatioF()));
}
