#pragma once

#include <QDialog>
#include <QPointer>

class Uninstaller;
class UninstallerWizardView;

namespace Ui {
class UninstallerWizardDialog;
}

// The window of the uninstaller wizard, at most one at a time: titled by its page, with no close button, deaf
// to Escape, so that only a page's own button ends it.
class UninstallerWizardDialog : public QDialog
{
    Q_OBJECT

public:
    // The live dialog, opened (without waiting) and handed back; made with these arguments when none lives.
    static UninstallerWizardDialog *showInstance(QPointer<Uninstaller> uninstaller, QWidget *parent);
    static UninstallerWizardDialog *instance(QPointer<Uninstaller> uninstaller, QWidget *parent);

    ~UninstallerWizardDialog() override;

    virtual UninstallerWizardView *wizardView();

signals:
    void changeWindowTitle(int uninstallerWizardDialogIndexPage);
    void closeUninstallerWizardDialog(int page);

public slots:
    void onChangeWindowTitle(int page);
    void onCloseUninstallerWizardDialog(int page);
    void on_styleUpdate() {}

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    UninstallerWizardDialog(QPointer<Uninstaller> uninstaller, QWidget *parent);

    Ui::UninstallerWizardDialog *m_ui;
    QPointer<Uninstaller> m_uninstaller;
    static QPointer<UninstallerWizardDialog> s_live;
};
