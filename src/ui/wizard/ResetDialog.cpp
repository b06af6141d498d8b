/*
 * Fills the form with its texts, lists the given safes in a one-column table and ends with 1 or 0
 * depending on the button. The constructor prepares everything except the safes, so setSafes() has
 * to be called before the dialog is run. The error icon is drawn once during construction and
 * again at each style update.
 */
#include "ResetDialog.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "SyncSetting.h"
#include "UninstallerTableElement.h"
#include "ui_ResetDialog.h"

#include <QHeaderView>

ResetDialog::ResetDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::ResetDialog)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Login not possible"));
    // This text is replaced once on_styleUpdate() sets a pixmap on the same label.
    m_ui->label_2->setText(QStringLiteral("!"));
    m_ui->label->setText(
        tr("<html><head/><body><p><b>An error has occurred</b></p><p>The database key for your account is missing or "
           "damaged. You can solve the problem by resetting your account to the factory settings. This will delete "
           "the copies of your encrypted safes on your device.</p></body></html>"));
    m_ui->label_3->setText(tr("The local copies of the following safes are deleted:"));
    m_ui->label_4->setText(tr("Click on \"Reset\" to reset your account to the factory settings and delete the copies "
                              "of safes mentioned above. You can now log in again."));
    m_ui->pushButton_2->setText(tr("Cancel"));
    m_ui->pushButton->setText(tr("Reset"));
    m_ui->tableWidget->verticalHeader()->hide();
    m_ui->tableWidget->horizontalHeader()->hide();
    connect(m_ui->pushButton, &QPushButton::clicked, this, &ResetDialog::on_accept);
    connect(m_ui->pushButton_2, &QPushButton::clicked, this, &ResetDialog::on_reject);
    on_styleUpdate();
    // The slot is passed as text, so renaming on_styleUpdate() means changing this string too; the
    // compiler will not notice.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

ResetDialog::~ResetDialog()
{
    delete m_ui;
}

void ResetDialog::setSafes(const QList<SyncSetting> &settings)
{
    qInfo() << "ResetDialog::setSafes: " << settings.size();
    QTableWidget *table = m_ui->tableWidget;
    table->setColumnCount(1);
    table->setRowCount(int(settings.size()));
    table->setShowGrid(false);
    // The table is for reading only: disabled, it takes no selection or input.
    table->setEnabled(false);
    for (int row = 0; row < settings.size(); ++row) {
        const SyncSetting &setting = settings.at(row);
        qInfo() << "ResetDialog::setSafes: " << setting.safeId();
        auto *element = new UninstallerTableElement(this);
        element->setText(setting.displaySafeName(), false);
        if (setting.isEncrypted())
            element->showEncryptionIcon();
        element->setIconType(UninstallerTableElement::IconType::BULLET);
        // The table takes ownership of the element, and a second call of setSafes() replaces the
        // widget in that cell.
        table->setIndexWidget(table->model()->index(row, 0), element);
    }
    // Sizes are fitted only after all rows have their widgets, as they are computed from the
    // contents.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

// Renders the SVG for the label's current size and the screen's pixel ratio.
void ResetDialog::on_styleUpdate()
{
    m_ui->label_2->setPixmap(FileUtil::svgToPixmap(QStringLiteral(":/res/space/da4013.error.svg"),
                                                   m_ui->label_2->rect(), devicePixelRatioF()));
}

// 1 equals QDialog::Accepted and becomes the return value of exec().
void ResetDialog::on_accept()
{
    done(1);
}

// 0 equals QDialog::Rejected, the same result that Escape gives.
void ResetDialog::on_reject()
{
    done(0);
}
