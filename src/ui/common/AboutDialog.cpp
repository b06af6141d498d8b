/*
 * Creates the about box on first request and holds it in a QPointer, which turns null if the
 * dialog is destroyed, so the next request builds a new one. Text and logo are set during
 * construction and again on each style update.
 */
#include "AboutDialog.h"

#include "DarkModeHandler.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "ui_AboutDialog.h"

QPointer<AboutDialog> AboutDialog::s_instance;

AboutDialog *AboutDialog::instance()
{
    if (!s_instance)
        s_instance = new AboutDialog();
    return s_instance;
}

void AboutDialog::raiseIfVisible()
{
    if (s_instance && !s_instance->isHidden())
        s_instance->raise();
}

AboutDialog::AboutDialog() : QDialog(nullptr), m_ui(new Ui::AboutDialog)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    drawLogo();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    on_styleUpdate();
    // The slot is passed as a string, so the compiler won't catch a rename that misses this line.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

AboutDialog::~AboutDialog()
{
    delete m_ui;
}

QString AboutDialog::infoText() const
{
    return m_ui->infoLabel->text();
}

const QPixmap AboutDialog::logoPixmap() const
{
    return m_ui->logoLabel->pixmap();
}

void AboutDialog::on_closeButton_clicked()
{
    qInfo("AboutDialog::on_closeButton_clicked: close");
    close();
}

void AboutDialog::on_styleUpdate()
{
    const QString linkColor = DarkModeHandler::color(QStringLiteral("HYPERLINK"));
    // The link colour is part of the HTML, so a style change needs the whole text rebuilt. The
    // installed BrandingTranslator fills the ${...} names inside tr(), then arg() puts the colour
    // into %1.
    m_ui->infoLabel->setText(
        tr("<html><head/><body><p>Version: ${APP_VERSION}<br/>Built: ${BUILD_DATE} ${BUILD_TIME}<br/>Build: "
           "${APP_REV}</p><p>${SERVICE_NAME} is a <a href=\"${APP_BASE_URL}/en\"><span style=\" text-decoration: "
           "underline; color:%1;\">${ORG_NAME}</span></a> service.</p></body></html>")
            .arg(linkColor));
    drawLogo();
}

void AboutDialog::drawLogo()
{
    m_ui->logoLabel->setPixmap(FileUtil::svgToPixmap(QStringLiteral(":/res/loginview/da1003.logo.svg"),
                                                     m_ui->logoLabel->rect(), devicePixelRatioF()));
}
