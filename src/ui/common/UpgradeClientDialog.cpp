/*
 * Tells the user about a newer version, either as an offer or as a demand, and passes that
 * distinction on to the main window when a button is pressed. showForUpgrade stores the flag and
 * picks the texts; both button handlers report the stored flag and then close. The report does not
 * say which button was pressed.
 */
#include "UpgradeClientDialog.h"

#include "ClientConfig.h"
#include "ui_UpgradeClientDialog.h"

#include <QDesktopServices>
#include <QUrl>

UpgradeClientDialog::UpgradeClientDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui::UpgradeClientDialog), m_mainWindow(parent)
{
    m_ui->setupUi(this);
    // Blocks input to the other windows, yet show still returns at once, so the outcome travels
    // through the button handlers and not through a return value.
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &UpgradeClientDialog::onCloseDialog);
    connect(m_ui->updateButton, &QPushButton::clicked, this, &UpgradeClientDialog::onUpdateButtonClicked);
}

UpgradeClientDialog::~UpgradeClientDialog()
{
    delete m_ui;
}

bool UpgradeClientDialog::isUpgradeRequired() const
{
    return m_upgradeRequired;
}

QString UpgradeClientDialog::text() const
{
    return m_ui->textLabel->text();
}

QString UpgradeClientDialog::closeButtonText() const
{
    return m_ui->closeButton->text();
}

void UpgradeClientDialog::showForUpgrade(bool upgradeRequired)
{
    // Kept until a button is pressed, when reportToMainWindow sends it.
    m_upgradeRequired = upgradeRequired;
    const ClientConfig *config = ClientConfig::instance();
    // Without a configuration the brand is unknown, and a required upgrade falls through to the
    // general text below.
    if (upgradeRequired && config && config->isBriselBrand()) {
        m_ui->textLabel->setText(
            tr("<b>This version is no longer supported, please update to the latest version.</b><br/><br/>"));
        m_ui->closeButton->setText(tr("Cancel"));
    } else if (upgradeRequired) {
        m_ui->textLabel->setText(tr("<b>Your current version of the ${APP_NAME} is outdated!</b><br/><br/>To use "
                                    "${APP_NAME}, please download the latest version and install it."));
        m_ui->closeButton->setText(tr("Cancel"));
    } else {
        m_ui->textLabel->setText(
            tr("<b>Update available</b><br/><br/>A new version of the desktop app is available for download."));
        // An optional update can be skipped, while the two required cases offer Cancel. Each
        // branch sets both texts, so nothing remains from an earlier call.
        m_ui->closeButton->setText(tr("Skip"));
    }
    // The texts differ in length, so the size is worked out again after they are set.
    adjustSize();
    show();
    // Brings the dialog to the front if it was already open behind another window.
    raise();
}

void UpgradeClientDialog::onUpdateButtonClicked()
{
    QDesktopServices::openUrl(QUrl(tr("${URL_DOWNLOAD}"), QUrl::TolerantMode));
    reportToMainWindow();
    close();
}

void UpgradeClientDialog::onCloseDialog()
{
    reportToMainWindow();
    close();
}

void UpgradeClientDialog::reportToMainWindow()
{
    // The slot is called by name, which spares this class the main window's header. Name and
    // argument type must match an invokable method there, or the call fails at run time only. The
    // direct connection runs the slot before this method returns, and so before the dialog closes.
    if (m_mainWindow)
        QMetaObject::invokeMethod(m_mainWindow, "on_newClientAvailable", Qt::DirectConnection,
                                  Q_ARG(bool, m_upgradeRequired));
}
