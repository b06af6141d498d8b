#include "CrashReportDialog.h"

#include "SpaceUtil.h"
#include "StorageUtil.h"
#include "ui_CrashReportDialog.h"

CrashReportDialog::CrashReportDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(new Ui::CrashReportDialog)
{
    m_ui->setupUi(this);
    m_ui->iconLabel->setPixmap(SpaceUtil::warningPixmap(m_ui->iconLabel->rect()));
}

CrashReportDialog::~CrashReportDialog()
{
    delete m_ui;
}

void CrashReportDialog::setDumpPath(const QString &path)
{
    m_dumpPath = path;
}

QString CrashReportDialog::dumpPath() const
{
    return m_dumpPath;
}

QString CrashReportDialog::infoText() const
{
    return m_ui->infoLabel->text();
}

void CrashReportDialog::on_showButton_clicked()
{
    close();
}

void CrashReportDialog::on_closeButton_clicked()
{
    // The dialog stays open, so the user can come back to the text with the mail address.
    StorageUtil::showInGraphicalShell(m_dumpPath);
}
