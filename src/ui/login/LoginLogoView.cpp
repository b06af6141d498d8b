/*
 * Draws the banner from an SVG at the label's size, once at construction and again at each style
 * update.
 */
#include "LoginLogoView.h"

#include "ui_LoginLogo.h"

#include "FileUtil.h"
#include "IDravoApplication.h"

LoginLogoView::LoginLogoView(QWidget *parent) : ILoginLogoView(parent), m_ui(new Ui::LoginLogo)
{
    m_ui->setupUi(this);
    m_ui->loginLogo->setAttribute(Qt::WA_NoSystemBackground);
    on_styleUpdate();
    // The slot is named as text, which the compiler does not check against the method, so a
    // renamed slot has to be changed here too.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

LoginLogoView::~LoginLogoView()
{
    delete m_ui;
}

void LoginLogoView::on_styleUpdate()
{
    m_ui->loginLogo->setPixmap(FileUtil::svgToPixmap(QStringLiteral(":/res/loginview/login_screen_branding_frame.svg"),
                                                     m_ui->loginLogo->rect(), devicePixelRatioF()));
}
