#include "LoginErrorView.h"

#include "ui_LoginErrorView.h"

LoginErrorView::LoginErrorView(QWidget *parent) : ILoginErrorView(parent), m_ui(new Ui::LoginErrorView)
{
    m_ui->setupUi(this);
    m_ui->loginErrorMessage->setTextFormat(Qt::RichText);
    m_ui->loginErrorMessage->setOpenExternalLinks(true);
    // A long text takes a second line beside the Login button rather than running out of the column.
    m_ui->loginErrorMessage->setWordWrap(true);
    onClearMessage();
}

LoginErrorView::~LoginErrorView()
{
    delete m_ui;
}

QString LoginErrorView::message() const
{
    return m_ui->loginErrorMessage->text();
}

void LoginErrorView::onClearMessage()
{
    m_ui->loginErrorMessage->clear();
}

void LoginErrorView::onSetMessage(const QString &message)
{
    m_ui->loginErrorMessage->setText(message);
}
