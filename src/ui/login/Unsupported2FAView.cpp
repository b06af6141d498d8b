/*
 * Tells the user that the second factor is not supported, with an icon redrawn on style changes.
 */
#include "Unsupported2FAView.h"

#include "ui_Unsupported2FAView.h"

#include "FileUtil.h"
#include "IDravoApplication.h"

Unsupported2FAView::Unsupported2FAView(QWidget *parent) : QWidget(parent), m_ui(new Ui::Unsupported2FAView)
{
    m_ui->setupUi(this);
    initIcons();
    // The text must match the slot's name and signature, which the compiler does not check.
    IDravoApplication::connectStyleUpdate(this, "initIcons()");
}

Unsupported2FAView::~Unsupported2FAView()
{
    delete m_ui;
}

void Unsupported2FAView::initIcons()
{
    m_icon = FileUtil::svgToPixmap(QStringLiteral(":/res/loginview/da2009.browser_updated.svg"), m_ui->label->rect(),
                                   devicePixelRatioF());
    m_ui->label->setPixmap(m_icon);
}
