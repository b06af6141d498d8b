/*
 * Keeps the single wizard window and links its view to the uninstaller. The view emits this
 * dialog's own signals to change the title or to close, and the constructor connects them to the
 * slots here. Closing destroys the dialog, so the next showInstance starts with a new one on the
 * first page; closing from the final page also ends the program.
 */
#include "UninstallerWizardDialog.h"

#include "IDravoApplication.h"
#include "Uninstaller.h"
#include "UninstallerWizardView.h"
#include "ui_UninstallerWizardDialog.h"

#include <QKeyEvent>

// Turns null by itself when the dialog is deleted, which is how instance knows that it has to make
// a new one.
QPointer<UninstallerWizardDialog> UninstallerWizardDialog::s_live;

UninstallerWizardDialog *UninstallerWizardDialog::showInstance(QPointer<Uninstaller> uninstaller, QWidget *parent)
{
    UninstallerWizardDialog *dialog = instance(uninstaller, parent);
    // open returns at once, unlike exec, so the caller can connect the view's signals before the
    // user clicks anything.
    dialog->open();
    return dialog;
}

UninstallerWizardDialog *UninstallerWizardDialog::instance(QPointer<Uninstaller> uninstaller, QWidget *parent)
{
    if (!s_live)
        s_live = new UninstallerWizardDialog(uninstaller, parent);
    return s_live;
}

UninstallerWizardDialog::UninstallerWizardDialog(QPointer<Uninstaller> uninstaller, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::UninstallerWizardDialog), m_uninstaller(uninstaller)
{
    m_ui->setupUi(this);
    // Replaces all flags of a normal dialog; CustomizeWindowHint drops the default title bar
    // buttons, leaving the title.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->uninstallerwizardView->setCurrentIndex(UninstallerWizardView::PAGE_INDEX_0);
    // Called directly because changeWindowTitle is not connected yet.
    onChangeWindowTitle(UninstallerWizardView::PAGE_INDEX_0);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(this, &UninstallerWizardDialog::closeUninstallerWizardDialog, this,
            &UninstallerWizardDialog::onCloseUninstallerWizardDialog);
    connect(this, &UninstallerWizardDialog::changeWindowTitle, this, &UninstallerWizardDialog::onChangeWindowTitle);
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

UninstallerWizardDialog::~UninstallerWizardDialog()
{
    delete m_ui;
}

UninstallerWizardView *UninstallerWizardDialog::wizardView()
{
    return m_ui->uninstallerwizardView;
}

void UninstallerWizardDialog::onChangeWindowTitle(int page)
{
    switch (page) {
    case UninstallerWizardView::PAGE_INDEX_0:
    case UninstallerWizardView::CONFIRM_REMOVAL_PAGE_INDEX:
        setWindowTitle(tr("Prepare uninstallation"));
        break;
    case UninstallerWizardView::USERS_WITH_ENCRYPTED_SAFES_PAGE_INDEX:
    case UninstallerWizardView::APPS_USING_FILES_PAGE_INDEX:
    case UninstallerWizardView::ERROR_PAGE:
        setWindowTitle(tr("Uninstallation problem"));
        break;
    case UninstallerWizardView::DECRYPTION_IN_PROGRESS_PAGE_INDEX:
    case UninstallerWizardView::PROFILE_REMOVAL_IN_PROGRESS_PAGE_INDEX:
        setWindowTitle(tr("Uninstallation process"));
        break;
    case UninstallerWizardView::OPERATION_SUCCESSFUL_PAGE_INDEX:
    case UninstallerWizardView::FINAL_INFO_PAGE_INDEX:
        setWindowTitle(tr("Complete uninstallation"));
        break;
    default:
        setWindowTitle(QString());
        break;
    }
}

void UninstallerWizardDialog::onCloseUninstallerWizardDialog(int page)
{
    // Held before the close, which deletes the dialog.
    const QPointer<Uninstaller> uninstaller = m_uninstaller;
    close();
    // Cancelling, or closing the error page, ends only the wizard and leaves the program running.
    if (page == UninstallerWizardView::FINAL_INFO_PAGE_INDEX && uninstaller)
        uninstaller->close();
}

void UninstallerWizardDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog answers Escape with reject, which would end the wizard without passing through
    // onCloseUninstallerWizardDialog.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
