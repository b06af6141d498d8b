#pragma once

#include <QDialog>

namespace Ui {
class UpgradeClientDialog;
}

// Offers the download of a newer client, as an option or as a requirement. It never ends the program: the
// main window (its parent) decides what a required upgrade means, through its slot
//     void on_newClientAvailable(bool upgradeRequired);
class UpgradeClientDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpgradeClientDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UpgradeClientDialog() override;

    bool isUpgradeRequired() const;
    QString text() const;
    QString closeButtonText() const;

public slots:
    void showForUpgrade(bool upgradeRequired);
    void onUpdateButtonClicked();
    void onCloseDialog();

private:
    void reportToMainWindow();

    Ui::UpgradeClientDialog *m_ui;
    QWidget *m_mainWindow;
    bool m_upgradeRequired = false;
};
